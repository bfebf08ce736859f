// The scan-world step of the Global command. It makes sure the source folder holds an
// SWLocation.xml with location entries before anything is packed: a well-formed file that has
// them is left exactly as it is, otherwise the file is written anew from the sites'
// CubeMapMeta.xml. When the source cannot take it, the package gets it instead.
#include "global/ScanWorldLocations.h"

#include "global/XmlText.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/ReplacingWrite.h"
#include "support/TextFile.h"
#include "support/XmlDocument.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

const QString kLocationFile = QString::fromLatin1(kScanWorldLocationsName);
const QString kSiteDocument = QString::fromLatin1(kSiteMetaName);
const QString kTextWarnFailedToSave = QStringLiteral("Warning: failed to save ");

bool IsCSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(const QString& text, int i)
{
    return i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9';
}

} // namespace

double ReadLeadingDouble(const QString& text)
{
    int i = 0;
    while (i < text.size() && IsCSpace(text.at(i).unicode()))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const int mantissaStart = i;
    int digits = 0;
    int firstSignificant = -1;  // index of the first non-zero digit
    int point = -1;
    while (IsDigit(text, i)) {
        if (firstSignificant < 0 && text.at(i) != QLatin1Char('0'))
            firstSignificant = i;
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        point = i++;
        while (IsDigit(text, i)) {
            if (firstSignificant < 0 && text.at(i) != QLatin1Char('0'))
                firstSignificant = i;
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    const int mantissaEnd = i;
    long long exponent = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        int j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) {
            negativeExponent = text.at(j) == QLatin1Char('-');
            ++j;
        }
        if (IsDigit(text, j)) {
            while (IsDigit(text, j)) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (text.at(j).unicode() - '0');
                ++j;
            }
            if (negativeExponent)
                exponent = -exponent;
            i = j;
        }
    }

    // The prefix is plain ASCII by now; from_chars reads it without any locale.
    const std::string number = text.mid(mantissaStart, i - mantissaStart).toStdString();
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the power of ten of the first
        // significant digit, as strtod gives HUGE_VAL or 0 then.
        const int pointAt = point >= 0 ? point : mantissaEnd;
        const long long magnitude =
            exponent + (firstSignificant < pointAt ? pointAt - firstSignificant
                                                   : pointAt - firstSignificant + 1);
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

double RoundToThousandths(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

QByteArray FormatThreeDecimals(double value)
{
    // Wide enough for every finite double in fixed notation with three decimals.
    char buffer[std::numeric_limits<double>::max_exponent10 + 32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 3);
    if (result.ec != std::errc())
        return QByteArrayLiteral("0.000");
    return QByteArray(buffer, static_cast<int>(result.ptr - buffer));
}

bool IsLocationEntry(const QByteArray& line)
{
    return line.contains("<ScanWorld name") && line.contains("dir=");
}

QByteArray ScanWorldLine(const QString& scanName, const QString& folderName,
                         const QByteArray& translation)
{
    return "  <ScanWorld name=\"" + XmlAttributeValue(scanName) + "\" dir=\""
           + XmlAttributeValue(folderName) + "\" translation=\"" + translation
           + "\" tran_unit=\"m\" rotation_axis=\"(0.0000, 0.0000, -1.0000)\" "
             "rotation_angle =\"0.000\" rotation_angle_unit=\"deg\"/>";
}

namespace {

// True when `bytes` hold something this program's writer never leaves unescaped: a byte above
// ASCII, or an "&" that begins none of the references it writes.
bool HoldsUnescapedText(const QByteArray& bytes)
{
    static const QRegularExpression reference(
        QStringLiteral("^&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);"));
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes.at(i));
        if (byte >= 0x80)
            return true;
        if (byte == '&'
            && !reference.match(QString::fromLatin1(bytes.mid(i, 12))).hasMatch())
            return true;
    }
    return false;
}

} // namespace

ExistingLocations JudgeExistingLocations(const QString& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes))
        return ExistingLocations::Unreadable;
    return JudgeExistingLocationsBytes(bytes);
}

ExistingLocations JudgeExistingLocationsBytes(const QByteArray& bytes)
{
    // A file of this program's that was cut short (by a crash or a full disk) registers
    // nothing, whatever lines it still holds: it is written anew.
    CXmlDocumentWrapper existing;
    const bool loads = existing.IsValid() && existing.LoadBytes(bytes);
    if (!loads && !HoldsUnescapedText(bytes))
        return ExistingLocations::Unreadable;
    for (const QByteArray& line : SplitTextLines(bytes)) {
        if (IsLocationEntry(line))
            return ExistingLocations::Kept;
    }
    return loads ? ExistingLocations::Replaced : ExistingLocations::Unreadable;
}

bool IsScanWorldLocationsTemporary(const QString& name)
{
    // The name TemporaryPathBeside gives the file that is to replace SWLocation.xml.
    return name.startsWith(kLocationFile + QLatin1String(kTemporaryNameMark), Qt::CaseInsensitive);
}

void RemoveScanWorldLocationsTemporaries(const QString& sourceFolder)
{
    for (const QString& name : ListEntryNames(sourceFolder)) {
        if (IsScanWorldLocationsTemporary(name))
            DeleteFileEntry(JoinPath(sourceFolder, name));
    }
}

bool UpdateScanWorldLocations(const QString& sourceFolder, CPackLog& log, QByteArray& unsaved,
                              const CStopToken& stop)
{
    unsaved.clear();
    RemoveScanWorldLocationsTemporaries(sourceFolder);
    if (!FolderHasEntry(sourceFolder, kLocationFile))
        return WriteScanWorldLocations(sourceFolder, log, unsaved, stop);
    const QString locationPath = JoinPath(sourceFolder, kLocationFile);
    QByteArray bytes;
    ErrorRecord refusal;
    if (!ReadWholeFile(locationPath, bytes, &refusal, stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (stop.Requested())
            return false;
        log.AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + locationPath, refusal);
        return WriteScanWorldLocations(sourceFolder, log, unsaved, stop);
    }
    switch (JudgeExistingLocationsBytes(bytes)) {
    case ExistingLocations::Kept:
        return true;
    case ExistingLocations::Unreadable:
        log.AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + locationPath);
        break;
    case ExistingLocations::Replaced:
        break;
    }
    return WriteScanWorldLocations(sourceFolder, log, unsaved, stop);
}

namespace {

// Appends the line of every site of the source folder to `output`, up to the first site that
// cannot be registered (false, with a warning line) or a stop (false).
bool AppendScanWorldEntries(const QString& sourceFolder, CPackLog& log, QByteArray& output,
                            const CStopToken& stop)
{
    QStringList subFolders;
    ListSubFolders(sourceFolder, subFolders);
    for (const QString& subFolder : subFolders) {
        // A stopped run leaves the source as it was.
        if (stop.Requested())
            return false;
        if (!FolderHasEntry(subFolder, kSiteDocument)
            || !FolderHasEntry(subFolder, QString::fromLatin1(kSiteDocumentName)))
            continue;
        const QString documentPath = JoinPath(subFolder, kSiteDocument);
        if (!PathExists(documentPath)) {
            // Worded as an error, counted as a warning.
            log.AddWarningLine(LoadResourceString(IDS_ERR_OPEN) + documentPath);
            return false;
        }
        CXmlDocumentWrapper document;
        if (!document.IsValid() || !document.LoadFile(documentPath, stop)) {
            // A stop ends the step without a line: the run says it stopped.
            if (stop.Requested())
                return false;
            log.AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + documentPath,
                               document.ReadRefusal());
            return false;
        }
        if (!WriteScanWorldEntry(log, output, CXmlNodeWrapper(document.RootNode()), subFolder))
            return false;
    }
    return true;
}

} // namespace

bool ScanWorldRegistration(const QString& sourceFolder, CPackLog& log, QByteArray& output,
                           const CStopToken& stop)
{
    output = "<?xml version=\"1.0\"?>\r\n<Registration>\r\n";
    const bool complete = AppendScanWorldEntries(sourceFolder, log, output, stop);
    // The entries end at a site that cannot be registered, the document never: a file cut off
    // would not load, and every later run would warn about it and write it again.
    output += "</Registration>\r\n";
    return complete;
}

bool WriteScanWorldLocations(const QString& sourceFolder, CPackLog& log, QByteArray& unsaved,
                             const CStopToken& stop)
{
    // The file is built whole and then written beside the old one, which it replaces: a
    // write that breaks off never leaves a cut-off file in the source.
    QByteArray output;
    const bool complete = ScanWorldRegistration(sourceFolder, log, output, stop);
    // A stopped run leaves the source as it was.
    if (stop.Requested())
        return false;
    const QString outputPath = JoinPath(sourceFolder, kLocationFile);
    ErrorRecord failure;
    if (!WriteFileReplacing(outputPath, output, &failure)) {
        // A source that cannot be written still gets its registration into the package.
        log.AddWarningLine(kTextWarnFailedToSave + outputPath, failure);
        unsaved = output;
        return false;
    }
    return complete;
}

bool WriteScanWorldEntry(CPackLog& log, QByteArray& output, const CXmlNodeWrapper& root,
                         const QString& siteFolder)
{
    const QString documentPath = JoinPath(siteFolder, kSiteDocument);
    const CXmlNodeList systems = root.SelectNodes(QStringLiteral("//Qarn:CoordinateSystem"));
    if (systems.empty()) {
        log.AddWarningLine(LoadResourceString(IDS_WARN_NO_COORDINATE_SYSTEM) + documentPath);
        return false;
    }

    // The translation needs all three centre coordinates; a coordinate system without one of
    // them is reported like a missing coordinate system.
    const CXmlNodeWrapper system(systems.front());
    QByteArray translation;
    for (const char* axis : {"X", "Y", "Z"}) {
        const CXmlNodeList points =
            system.SelectNodes(QStringLiteral("//Qarn:centerPoint") + QLatin1String(axis));
        if (points.empty()) {
            log.AddWarningLine(LoadResourceString(IDS_WARN_NO_COORDINATE_SYSTEM) + documentPath);
            return false;
        }
        const double value = ReadLeadingDouble(CXmlNodeWrapper(points.front()).GetText());
        if (!translation.isEmpty())
            translation += ", ";
        translation += FormatThreeDecimals(RoundToThousandths(value));
    }

    QString scanName;
    const CXmlNodeWrapper scanMeta(root.SelectNode(QStringLiteral("//Qarn:ScanMeta")));
    if (scanMeta.IsValid())
        scanName = CXmlNodeWrapper(scanMeta.SelectNode(QStringLiteral("//Qarn:scanName"))).GetText();

    output += ScanWorldLine(scanName, LastPathComponent(siteFolder), translation) + "\r\n";
    return true;
}

bool KeepScanWorldLocationsInPackage(const QByteArray& unsaved, const QString& packageFolder,
                                      CPackLog& log)
{
    if (unsaved.isEmpty())
        return true;
    const QString packagePath = JoinPath(packageFolder, kLocationFile);
    ErrorRecord failure;
    if (!WriteFileReplacing(packagePath, unsaved, &failure)) {
        log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + packagePath, failure);
        return false;
    }
    return true;
}
