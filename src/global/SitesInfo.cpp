// SitesInfo.xml: the index of a Global package's site map. It is built from the package's
// site map pages (their image lines and the area lines of the sites) and from each site's
// CubeMapMeta.xml, and written as 8-bit text with CR LF line ends.
#include "global/SitesInfo.h"

#include "global/GlobalPackage.h"
#include "global/XmlText.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/TextEncoding.h"
#include "support/TextFile.h"
#include "support/TreeWalk.h"
#include "support/WindowsNames.h"
#include "support/XmlDocument.h"

#include <QDir>

#include <filesystem>
#include <system_error>

#include <utf8.h>

#include <climits>
#include <iterator>
#include <string>

namespace {

const QByteArray kImageMarker = QByteArrayLiteral("<img src=");
const QByteArray kAreaMarker = QByteArrayLiteral("<area title=");

// The value of `attribute` (given with its '='): it starts one character behind the marker
// (past the opening quote) and ends before the first `closing` pair at or after the marker;
// without such a pair, or when the pair is the opening quote itself, at the end of the line.
QByteArray QuotedValueOf(const QByteArray& line, const QByteArray& attribute,
                         const QByteArray& closing)
{
    const int marker = line.indexOf(attribute);
    if (marker < 0)
        return QByteArray();
    const int start = marker + attribute.size() + 1;
    if (start > line.size())
        return QByteArray();
    const int end = line.indexOf(closing, marker);
    if (end < start)
        return line.mid(start);
    return line.mid(start, end - start);
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

void ListFilesByExtension(const QString& folder, const QString& extension, QStringList& files)
{
    if (folder.isEmpty() || extension.isEmpty())
        return;
    // Hidden and system entries (broken links among them) are listed as a directory search
    // lists them; only the name decides.
    QStringList found;
    for (const QString& name : ListEntryNames(folder)) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && name.mid(dot + 1).compare(extension, Qt::CaseInsensitive) == 0)
            found.append(JoinPath(folder, name));
    }
    // In the order the sites are taken: in the disk's order one source would give different
    // files on different disks.
    SortAsWindowsLists(found);
    files.append(found);
}

QString Utf8ToWide(const QByteArray& utf8)
{
    try {
        const std::string bytes(utf8.constData(), static_cast<size_t>(utf8.size()));
        const std::string valid = utf8::replace_invalid(bytes);
        std::u16string wide;
        wide.reserve(valid.size());
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
        return QString::fromUtf16(wide.data(), static_cast<int>(wide.size()));
    } catch (const std::exception&) {
        // Not reached after replace_invalid; Qt's decoder replaces bad bytes alike.
        return QString::fromUtf8(utf8);
    }
}

bool IsImageLine(const QByteArray& line)
{
    return line.startsWith(kImageMarker);
}

bool IsAreaLine(const QByteArray& line)
{
    return line.startsWith(kAreaMarker);
}

QByteArray ImageSourceOf(const QByteArray& line)
{
    const int start = kImageMarker.size() + 1;
    if (start > line.size())
        return QByteArray();
    const int png = line.indexOf(".png");
    if (png < 0)
        return line.mid(start);
    const int end = png + 4;
    return end > start ? line.mid(start, end - start) : QByteArray();
}

QByteArray CoordsValueOf(const QByteArray& line)
{
    return QuotedValueOf(line, QByteArrayLiteral("coords="), QByteArrayLiteral("\" "));
}

QByteArray LinkValueOf(const QByteArray& line)
{
    return QuotedValueOf(line, QByteArrayLiteral("href="), QByteArrayLiteral("\">"));
}

int ReadLeadingInt(const QByteArray& text)
{
    int i = 0;
    while (i < text.size() && IsCSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    // Past the int range the magnitude stays just beyond it, so the clamp below decides.
    constexpr long long kBeyond = static_cast<long long>(INT_MAX) + 2;
    long long magnitude = 0;
    for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; ++i) {
        if (magnitude < kBeyond)
            magnitude = magnitude * 10 + (text.at(i) - '0');
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

SiteMarker ParseCoords(const QByteArray& coords)
{
    SiteMarker marker;
    marker.x = ReadLeadingInt(coords);
    const int first = coords.indexOf(',');
    if (first < 0)
        return marker;
    marker.y = ReadLeadingInt(coords.mid(first + 1));
    const int second = coords.indexOf(',', first + 1);
    if (second < 0)
        return marker;
    QByteArray rest = coords.mid(second + 1);
    const int quote = rest.indexOf('"');
    if (quote >= 0)
        rest.truncate(quote);
    marker.size = ReadLeadingInt(rest);
    return marker;
}

QString SiteFolderOfLink(const QString& link)
{
    QString folder = link;
    if (folder.size() >= 12)
        folder.chop(12);
    return folder;
}

QByteArray DeclaredPageEncoding(const QByteArray& page)
{
    if (page.startsWith("<?xml")) {
        const QByteArray declaration = page.left(page.indexOf("?>"));
        const int key = declaration.indexOf("encoding=");
        if (key >= 0) {
            const QByteArray rest = declaration.mid(key + 9);
            if (!rest.isEmpty() && (rest.at(0) == '"' || rest.at(0) == '\'')) {
                const int close = rest.indexOf(rest.at(0), 1);
                if (close > 0)
                    return rest.mid(1, close - 1);
            }
        }
    }
    // Where a browser looks for it: among the first 1024 bytes.
    const int charset = page.left(1024).toLower().indexOf("charset=");
    if (charset < 0)
        return QByteArray();
    int start = charset + 8;
    while (start < page.size() && (page.at(start) == '"' || page.at(start) == '\''))
        ++start;
    int end = start;
    while (end < page.size() && !QByteArray("\"' \t\r\n;>/").contains(page.at(end)))
        ++end;
    return page.mid(start, end - start);
}

bool StaysInsideFolder(const QString& path, const QString& folder)
{
    const QString cleanPath = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    if (!IsSameOrInside(QDir::toNativeSeparators(cleanPath), QDir::toNativeSeparators(cleanFolder)))
        return false;
    // A link inside the folder may still lead out of it.
    std::error_code ec;
    const std::filesystem::path realPath = std::filesystem::weakly_canonical(ToFsPath(path), ec);
    if (ec)
        return false;
    const std::filesystem::path realFolder = std::filesystem::weakly_canonical(ToFsPath(folder), ec);
    return !ec && IsSameOrInside(FromFsPath(realPath), FromFsPath(realFolder));
}

QString SiteDocumentPath(const QString& packageFolder, const QString& siteFolder)
{
    // Pages are written on Windows, so either separator may stand between the parts.
    QString relative = LinkTextToPath(siteFolder);
    relative.replace(QLatin1Char('/'), PathSeparator());
    const QString document = QString::fromLatin1(kSiteMetaName);
    if (relative.isEmpty())
        return JoinPath(packageFolder, document);
    return JoinPath(JoinPath(packageFolder, relative), document);
}

bool WriteSitesInfo(const QString& packageFolder, const CGlobalPackage* package, CPackLog& log,
                    const CStopToken& stop)
{
    const QString outputPath = JoinPath(packageFolder, QString::fromLatin1(kSitesInfoName));
    CTextFileWriter output;
    if (!output.OpenReplacing(outputPath))
        return false;

    // A write that fails (a full disk) ends the index with a pack-log line instead of a
    // file that silently misses lines.
    bool written = true;
    auto writeLine = [&](const QByteArray& bytes) {
        if (written && !output.WriteLine(bytes))
            written = false;
        return written;
    };
    auto logFailedSave = [&]() {
        log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + outputPath, output.Failure());
    };
    auto failedToSave = [&]() {
        output.Close();
        logFailedSave();
        return false;
    };

    if (!writeLine("<?xml version=\"1.0\"?>") || !writeLine("<maps>"))
        return failedToSave();

    QStringList pages;
    ListFilesByExtension(packageFolder, QStringLiteral("htm"), pages);
    for (const QString& page : pages) {
        // An index left unclosed is dropped: the package is deleted anyway.
        if (stop.Requested())
            return false;
        // A page that cannot be read (a pipe, a device) adds nothing, with a line that says
        // so; a folder of a page's name is passed over without one.
        QByteArray content;
        ErrorRecord refusal;
        const bool read = ReadWholeFile(page, content, &refusal, stop);
        std::error_code ec;
        if (!read && std::filesystem::is_directory(ToFsPath(page), ec))
            continue;
        if (!read) {
            if (stop.Requested())
                return false;
            log.AddErrorLine(LoadResourceString(IDS_ERR_OPEN) + page, refusal);
            continue;
        }
        // A page whose declared encoding no codec here knows is read as UTF-8, as a page that
        // declares none: its map still counts.
        const QByteArray encodingName = DeclaredPageEncoding(content);
        const CTextEncoding encoding(encodingName);
        const bool utf8 = !encoding.IsKnown() || IsUtf8Name(encodingName);
        const auto decode = [&](const QByteArray& value) {
            QString text;
            if (utf8)
                return Utf8ToWide(value);
            encoding.Decode(value, text);
            return text;
        };
        const QList<QByteArray> lines = SplitTextLines(content);
        bool mapOpen = false;
        for (const QByteArray& line : lines) {
            if (IsImageLine(line)) {
                if (!mapOpen) {
                    if (!writeLine("\t<map name=\"default\">"))
                        return failedToSave();
                    mapOpen = true;
                }
                if (!writeLine("\t\t<img src=\"" + XmlAttributeValue(decode(ImageSourceOf(line)))
                               + "\" />"))
                    return failedToSave();
            } else if (IsAreaLine(line)) {
                if (stop.Requested())
                    return false;
                const QString siteDocument = SiteDocumentPath(
                    packageFolder, SiteFolderOfLink(decode(LinkValueOf(line))));
                // A link that leads out of the package names no site of it.
                if (!StaysInsideFolder(siteDocument, packageFolder)
                    || !PathExists(PackagedFileSource(package, siteDocument)))
                    continue;
                CXmlDocumentWrapper document;
                if (!document.IsValid() || !document.LoadFile(PackagedFileSource(package, siteDocument), stop)) {
                    if (stop.Requested())
                        return false;
                    // The markup step said just this when it walked the site: one cause,
                    // one line.
                    const QString warning = WithReason(LoadResourceString(IDS_WARN_OPEN) + siteDocument,
                                                       document.ReadRefusal());
                    if (!log.Lines().contains(warning))
                        log.AddWarningLine(warning);
                    // The index ends before the site, yet stays a whole document: a cut-off
                    // file would reach the recipient as XML that no reader takes.
                    if ((mapOpen && !writeLine("\t</map>")) || !writeLine("</maps>"))
                        return failedToSave();
                    if (!output.Close())
                        logFailedSave();
                    return false;
                }
                const CXmlNodeWrapper root(document.RootNode());
                const QString id = CXmlNodeWrapper(root.SelectNode(QStringLiteral("Qarn:Uid"))).GetText();
                const SiteMarker marker = ParseCoords(CoordsValueOf(line));
                if (!writeLine("\t\t<scan id=\"" + XmlAttributeValue(id) + "\" x=\""
                               + QByteArray::number(marker.x) + "\" y=\""
                               + QByteArray::number(marker.y) + "\" size=\""
                               + QByteArray::number(marker.size) + "\" />"))
                    return failedToSave();
            }
        }
        if (mapOpen && !writeLine("\t</map>"))
            return failedToSave();
    }

    writeLine("</maps>");
    const bool closed = output.Close();
    if (!written || !closed) {
        logFailedSave();
        return false;
    }
    return true;
}
