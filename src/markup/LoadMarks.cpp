// The LoadMarks switch: the viewer page's script calls MV_Control.LoadMarks with a flag that
// tells the viewer whether to load the site's markup. The page is patched as plain bytes, line
// by line, through a temporary file beside it, so its encoding passes through untouched.
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/TextFile.h"

#include <QByteArray>
#include <QList>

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

} // namespace

bool CFerroloDlg::SetLoadMarksFlag(const QString& pagePath, bool loadMarks)
{
    if (!std::ifstream(ToFsPath(pagePath), std::ios::binary).is_open()) {
        AddErrorLine(kTextCanNotOpen + pagePath);
        return false;
    }

    const int separator = LastSeparatorIndex(pagePath);
    if (separator < 0)
        return false;
    const QString tempPath = JoinPath(pagePath.left(separator), QStringLiteral("_tmp.xslt"));

    CTextFileWriter temp;
    if (!temp.Open(tempPath)) {
        AddErrorLine(kTextCanNotOpen + tempPath);
        return false;
    }

    // A read or write that breaks off leaves the page as it was; only the temporary file goes.
    const QString failedLine = LoadResourceString(IDS_WARN_LOADMARKS) + pagePath;
    QList<QByteArray> lines;
    bool copied = ReadTextLines(pagePath, lines);
    if (copied) {
        for (const QByteArray& line : qAsConst(lines)) {
            const QByteArray& written = !line.contains(kLoadMarksMarker) ? line
                                        : loadMarks                       ? kLoadMarksOn
                                                                          : kLoadMarksOff;
            if (!temp.WriteLine(written)) {
                copied = false;
                break;
            }
        }
    }
    if (!temp.Close())
        copied = false;
    if (!copied) {
        RemoveFile(tempPath);
        AddErrorLine(failedLine);
        return false;
    }

    // The text begins with "Warning:", yet a page left unswitched counts as an error.
    if (!DeletePath(pagePath) || !RenamePath(tempPath, pagePath)) {
        AddErrorLine(failedLine);
        return false;
    }
    return true;
}
