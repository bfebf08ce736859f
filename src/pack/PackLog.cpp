// The pack log: the problems a run met with single files, counted as errors or warnings,
// written to PackLog.txt with a summary line at the end of the run, and the closing message.
#include "pack/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/ReplacingWrite.h"
#include "support/TextFile.h"

#include <QByteArray>

namespace {

// The first PackLog.txt of an ordinary package folder, written before anything is copied into
// it: a folder that still holds it is the unfinished package of a run that was killed.
const QByteArray kUnfinishedPackageMarker =
    "Vantora Ferrolo is packing into this folder; while this line is here the package is "
    "unfinished.\r\n";

// The file's bytes: one line for each line of the log, a name's line feed written as \n (see
// EscapedLine), and each line ends with CR LF, as does every line feed of the summary. Text
// that fits in one byte per character is written so, without a byte-order mark; a single
// character beyond U+00FF makes the whole file UTF-8 with a byte-order mark, so that no
// character is lost or changed. A byte of a file name that is not UTF-8 shows as U+FFFD.
QByteArray PackLogBytes(const QStringList& lines, const QString& summary)
{
    QString text;
    for (const QString& line : lines)
        text += EscapedLine(DisplayPath(line)) + QLatin1Char('\n');
    text += summary;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (FitsInOneByte(text))
        return text.toLatin1();
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// "2 errors and 1 warning", "3 warnings": the counts of a run that met problems.
QString ProblemCounts(int errors, int warnings)
{
    auto counted = [](int count, const char* singular, const char* plural) {
        return QStringLiteral("%1 %2").arg(count).arg(
            QLatin1String(count == 1 ? singular : plural));
    };
    QStringList parts;
    if (errors > 0)
        parts.append(counted(errors, "error", "errors"));
    if (warnings > 0)
        parts.append(counted(warnings, "warning", "warnings"));
    return parts.join(QStringLiteral(" and "));
}

} // namespace

QByteArray PackLogFileBytes(const CPackLog& log)
{
    const QString summary =
        QStringLiteral("\n========== Vantora Ferrolo - %1 error(s), %2 warning(s) ==========\n")
            .arg(log.ErrorCount())
            .arg(log.WarningCount());
    return PackLogBytes(log.Lines(), summary);
}

QString UnfinishedPackageMarkerFile(const PackageFileReader& read)
{
    const QString name = QString::fromLatin1(kPackLogName);
    QByteArray bytes;
    return read(name, bytes) && bytes == kUnfinishedPackageMarker ? name : QString();
}

bool HoldsUnfinishedPackageMarker(const QString& folder)
{
    return !UnfinishedPackageMarkerFile([&folder](const QString& name, QByteArray& bytes) {
                return ReadWholeFile(JoinPath(folder, name), bytes);
            }).isEmpty();
}

void RemoveUnfinishedPackageMarker(const QString& folder)
{
    if (HoldsUnfinishedPackageMarker(folder))
        DeletePath(JoinPath(folder, QString::fromLatin1(kPackLogName)));
}

bool CFerroloDlg::MarkPackageFolder()
{
    return WriteFileReplacing(JoinPath(m_strPackageFolder, QString::fromLatin1(kPackLogName)),
                              kUnfinishedPackageMarker);
}

void CFerroloDlg::WritePackLog()
{
    if (WritePackLogFile())
        ShowPackLogClosingMessage();
}

bool CFerroloDlg::WritePackLogFile()
{
    // The list names the log with the digest of the bytes written below.
    if (m_bWriteChecksums && !m_bGlobal)
        WriteChecksumList();
    // A Global run leaves its log beside the archive's folder, in the package location.
    const QString logFolder = m_bGlobal ? m_strPackageLocation : m_strPackageFolder;
    const QString logPath = JoinPath(logFolder, QString::fromLatin1(kPackLogName));
    m_strPackLogPath.clear();

    if (m_log.IsEmpty()) {
        // A clean run leaves no log; the marker goes unless the copy brought a PackLog.txt of
        // the source in its place.
        if (!m_bGlobal && HoldsUnfinishedPackageMarker(logFolder))
            DeletePath(logPath);
        return true;
    }

    // A write that fails half-way leaves no torn log behind, and an earlier log is replaced
    // only by a complete one.
    ErrorRecord failure;
    if (!WriteFileReplacing(logPath, PackLogFileBytes(m_log), &failure)) {
        NotePackageNotWhole(failure);
        MessageBox(WithReasonBelow(kTextLogFailed, failure), kCaptionLogFailed, MessageIcon::Error);
        return false;
    }
    m_strPackLogPath = logPath;
    return true;
}

void CFerroloDlg::ShowPackLogClosingMessage()
{
    const QChar quote(QLatin1Char('"'));
    // What the user goes on with: the package folder, or in Global mode the archive, since
    // the folder the run packed is deleted right after.
    const QString made = m_bGlobal ? m_strResultPath : m_strPackageFolder;
    const QString madeText = LoadResourceString(IDS_PACKAGE_GENERATED) + quote + made + quote;
    if (m_log.IsEmpty()) {
        ShowClosingMessage(madeText, kCaptionApp, MessageIcon::Information);
        return;
    }

    const QString details = QLatin1Char('\n') + ProblemCounts(m_log.ErrorCount(), m_log.WarningCount())
                            + QLatin1Char('\n') + LoadResourceString(IDS_LOG_SAVED_AT) + m_strPackLogPath;
    if (m_log.ErrorCount() == 0)
        ShowClosingMessage(madeText + details, kCaptionApp, MessageIcon::Information);
    else
        ShowClosingMessage(LoadResourceString(IDS_PACKING_ERRORS) + details, kCaptionError,
                           MessageIcon::Warning);
}
