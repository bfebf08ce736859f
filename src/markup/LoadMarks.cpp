// The LoadMarks switch: the viewer page's script calls MV_Control.LoadMarks with a flag that
// tells the viewer whether to load the site's markup. The page is patched line by line through
// a temporary file beside it: an 8-bit page as plain bytes, so its encoding passes through
// untouched, a UTF-16 page in its own code units.
#include "markup/MarkupSteps.h"

#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/TextFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

const QByteArray kLoadMarksMarker = QByteArrayLiteral("MV_Control.LoadMarks");
const QByteArray kLoadMarksOn =
    QByteArrayLiteral("            MV_Control.LoadMarks(markupFilename, true)");
const QByteArray kLoadMarksOff =
    QByteArrayLiteral("            MV_Control.LoadMarks(markupFilename, false)");

void RemoveFile(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path), ec);
}

const QByteArray& ReplacementLine(bool loadMarks)
{
    return loadMarks ? kLoadMarksOn : kLoadMarksOff;
}

// A page of 8-bit text (ASCII, a single-byte code page or UTF-8): each line is passed through
// as bytes, a marker line replaced, every line ended by CR LF.
QByteArray SwitchEightBitPage(const QByteArray& page, bool loadMarks)
{
    QByteArray switched;
    switched.reserve(page.size() + page.size() / 16);
    for (const QByteArray& line : SplitTextLines(page))
        switched += (line.contains(kLoadMarksMarker) ? ReplacementLine(loadMarks) : line) + "\r\n";
    return switched;
}

// A page in UTF-16 behind its byte-order mark: the same rewrite, line by line, in code units
// of the page's byte order. False when the page is no whole number of code units.
bool SwitchUtf16Page(const QByteArray& page, bool bigEndian, bool loadMarks, QByteArray& switched)
{
    if (page.size() % 2 != 0)
        return false;
    auto unitAt = [&](int i) {
        const auto high = static_cast<unsigned char>(page.at(bigEndian ? i : i + 1));
        const auto low = static_cast<unsigned char>(page.at(bigEndian ? i + 1 : i));
        return static_cast<ushort>((high << 8) | low);
    };
    QString text;
    text.reserve(page.size() / 2);
    for (int i = 2; i < page.size(); i += 2)
        text.append(QChar(unitAt(i)));

    const QString marker = QString::fromLatin1(kLoadMarksMarker);
    QString out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line.contains(marker) ? QString::fromLatin1(ReplacementLine(loadMarks)) : line;
        out += QStringLiteral("\r\n");
    }
    // A page that ends with a line break has no line after it.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        out.chop(2);

    switched = page.left(2);
    switched.reserve(2 + out.size() * 2);
    for (const QChar c : out) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        switched.append(bigEndian ? high : low);
        switched.append(bigEndian ? low : high);
    }
    return true;
}

// The page with its LoadMarks call switched, in the page's own encoding. False for an encoding
// whose lines the rewrite cannot see (UTF-32); the page is then left as it is.
bool SwitchPage(const QByteArray& page, bool loadMarks, QByteArray& switched)
{
    if (page.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))
        || page.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return false;
    if (page.startsWith("\xFF\xFE"))
        return SwitchUtf16Page(page, false, loadMarks, switched);
    if (page.startsWith("\xFE\xFF"))
        return SwitchUtf16Page(page, true, loadMarks, switched);
    switched = SwitchEightBitPage(page, loadMarks);
    return true;
}

} // namespace

bool SetLoadMarksFlag(CPackLog& log, const QString& pagePath, bool loadMarks)
{
    // Only a regular file is read: a pipe would hold the run, a device give endless data.
    QByteArray page;
    QByteArray switched;
    ErrorRecord refusal;
    if (!ReadWholeFile(pagePath, page, &refusal) || !SwitchPage(page, loadMarks, switched)) {
        log.AddErrorLine(kTextCanNotOpen + pagePath, refusal);
        return false;
    }

    const int separator = LastSeparatorIndex(pagePath);
    if (separator < 0)
        return false;
    const QString tempPath = JoinPath(pagePath.left(separator), QStringLiteral("_tmp.xslt"));

    CTextFileWriter temp;
    if (!temp.Open(tempPath)) {
        log.AddErrorLine(kTextCanNotOpen + tempPath, temp.Failure());
        return false;
    }

    // A write that breaks off leaves the page as it was; only the temporary file goes.
    const QString failedLine = LoadResourceString(IDS_WARN_LOADMARKS) + pagePath;
    const bool written = temp.Write(switched);
    if (!temp.Close() || !written) {
        RemoveFile(tempPath);
        log.AddErrorLine(failedLine, temp.Failure());
        return false;
    }

    // The text begins with "Warning:", yet a page left unswitched counts as an error. The page
    // was read as a file: only a file (or a link to one) is deleted in its place.
    ErrorRecord failure;
    if (!DeleteFileEntry(pagePath, &failure) || !RenamePath(tempPath, pagePath, &failure)) {
        log.AddErrorLine(failedLine, failure);
        return false;
    }
    return true;
}
