// The pack log: the problems a run met with single files, counted as errors or warnings,
// written to PackLog.txt with a summary line at the end of the run, and the closing message.
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/TextFile.h"

#include <QByteArray>

namespace {

// In a Global run the package folder ends in the separator and "Package" (8 characters); the
// log and the closing message name the package location above it.
constexpr int kGlobalPackageSuffixLength = 8;

// The file's bytes: each line ends with CR LF, as does every line feed inside a text. Text
// that fits in one byte per character is written so, without a byte-order mark; a single
// character beyond U+00FF makes the whole file UTF-8 with a byte-order mark, so that no
// character is lost or changed. A byte of a file name that is not UTF-8 shows as U+FFFD.
QByteArray PackLogBytes(const QStringList& lines, const QString& summary)
{
    QString text;
    for (const QString& line : lines)
        text += DisplayPath(line) + QLatin1Char('\n');
    text += summary;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (FitsInOneByte(text))
        return text.toLatin1();
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

void CFerroloDlg::ResetPackLog()
{
    m_nErrorCount = 0;
    m_nWarningCount = 0;
    m_arrLog.clear();
}

void CFerroloDlg::AddErrorLine(const QString& line)
{
    m_arrLog.append(line);
    ++m_nErrorCount;
}

void CFerroloDlg::AddWarningLine(const QString& line)
{
    m_arrLog.append(line);
    ++m_nWarningCount;
}

void CFerroloDlg::WritePackLog()
{
    QString logFolder = m_strPackageFolder;
    if (m_bGlobal)
        logFolder.chop(kGlobalPackageSuffixLength);
    const QString logPath = JoinPath(logFolder, QStringLiteral("PackLog.txt"));
    const QChar quote(QLatin1Char('"'));
    m_strPackLogPath.clear();

    if (m_nErrorCount == 0 && m_nWarningCount == 0) {
        MessageBox(LoadResourceString(IDS_PACKAGE_GENERATED) + quote + logFolder + quote,
                   kCaptionApp, MessageIcon::Information);
        return;
    }

    const QString summary =
        QStringLiteral("\n========== Vantora Ferrolo - %1 error(s), %2 warning(s) ==========\n")
            .arg(m_nErrorCount)
            .arg(m_nWarningCount);
    // A write that fails half-way leaves no torn log behind, and an earlier log is replaced
    // only by a complete one.
    if (!WriteFileReplacing(logPath, PackLogBytes(m_arrLog, summary))) {
        MessageBox(kTextLogFailed, kCaptionLogFailed, MessageIcon::Error);
        return;
    }
    m_strPackLogPath = logPath;

    const QString logLine = QLatin1Char('\n') + LoadResourceString(IDS_LOG_SAVED_AT) + logPath;
    if (m_nErrorCount == 0) {
        MessageBox(LoadResourceString(IDS_PACKAGE_GENERATED) + quote + m_strPackageFolder + quote
                       + logLine,
                   kCaptionApp, MessageIcon::Information);
    } else {
        MessageBox(LoadResourceString(IDS_PACKING_ERRORS) + logLine, kCaptionError,
                   MessageIcon::Warning);
    }
}
