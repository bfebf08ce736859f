/*
 * Turns what a finished command left in its CFerroloDlg into a RunResult, and a RunResult into the
 * text the window shows. LastRunResult reads the dialog's outcome, paths, counters and log and
 * copies them; the text functions then work from that copy and do not go back to the dialog. A
 * stopped result carries little more than its stop text, so RunHeadline and RunResultText test for
 * a stop before they look at what was made. RunResultText and ClosingMessageTail both start from
 * RunHeadline, which keeps their verdicts the same.
 */
#include "app/RunResult.h"

#include "pack/FerroloDlg.h"
#include "platform/PathRules.h"
#include "support/ByteSize.h"
#include "support/PackageNames.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// The singular is for exactly 1, so a count of zero reads "0 errors".
QString Counted(quint64 count, const char* one, const char* many)
{
    return FormatCount(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// The name of the site folder that `line` names as a folder of a path, or empty.
QString SiteNamedIn(const QString& line, const QStringList& siteFolders)
{
    // The separators around the name make it match as a whole folder: "Shop" is found in
    // "/src/Shop/a.txt" but not in "/src/Shop2/a.txt". At the end of the line the leading
    // separator is enough. Both kinds are tried whatever the platform, and the first folder of the
    // list that matches wins.
    for (const QString& folder : siteFolders) {
        const QString name = LastPathComponent(folder);
        for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\')}) {
            if (line.contains(separator + name + separator) || line.endsWith(separator + name))
                return name;
        }
    }
    return QString();
}

QList<RunProblem> ProblemsOf(const CFerroloDlg& dlg)
{
    // Two lists filled in one pass keep the log's order within each kind: lines logged as W1, E1,
    // W2, E2 come out as E1, E2, W1, W2.
    QList<RunProblem> errors;
    QList<RunProblem> warnings;
    const QStringList& lines = dlg.m_log.Lines();
    for (int i = 0; i < lines.size(); ++i) {
        QString site = dlg.m_log.SiteOf(i);
        // The site noted with the line goes first; its text is searched when none was noted, and
        // the site may still stay empty.
        if (site.isEmpty())
            site = SiteNamedIn(lines.at(i), dlg.m_arrSiteFolders);
        const RunProblem problem{dlg.m_log.IsErrorLine(i), site, lines.at(i)};
        (problem.error ? errors : warnings).append(problem);
    }
    return errors + warnings;
}

// What a run that the user stopped, or that a failed step ended, left behind.
QString StopTextOf(const CFerroloDlg& dlg, bool global)
{
    const QString start = dlg.m_runOutcome == RunOutcome::Cancelled
                              ? QStringLiteral("Stopped: ")
                              : QStringLiteral("The run ended before the package was complete: ");
    const QString nothing = global ? QStringLiteral("no archive was made")
                                   : QStringLiteral("nothing was made");
    // The first case that holds decides, so an earlier package put back hides the cases below it.
    // The last branch is reached when none of the three is set: a cancelled Global run then reads
    // "Stopped: no archive was made; the unfinished package was deleted."
    QString after;
    if (dlg.m_bEarlierPutBack)
        after = QStringLiteral("the earlier package is back as it was.");
    else if (dlg.m_bEarlierPartlyDeleted)
        after = QStringLiteral("part of the earlier package was deleted before the stop; the "
                               "rest of it stays in %1.")
                    .arg(Quoted(dlg.m_strPackageFolder));
    else if (dlg.m_leftBehind.IsSet())
        after = QStringLiteral("the unfinished package could not be deleted completely (%1).")
                    .arg(dlg.m_leftBehind.Text());
    else
        after = QStringLiteral("the unfinished package was deleted.");
    return start + nothing + QStringLiteral("; ") + after;
}

} // namespace

std::optional<RunResult> LastRunResult(const CFerroloDlg& dlg, bool global, bool scanWorldWritten)
{
    RunResult result;
    result.global = global;
    // Both kinds of stop return here, so the paths, counts and problems keep their empty defaults.
    // StopTextOf tells the two apart by its opening words.
    if (dlg.m_runOutcome == RunOutcome::Cancelled || dlg.m_runOutcome == RunOutcome::Stopped) {
        result.stopped = true;
        result.stopText = StopTextOf(dlg, global);
        return result;
    }
    if (dlg.m_runOutcome != RunOutcome::Completed)
        return std::nullopt;
    result.made = dlg.m_strResultPath;
    // A Global run makes a file, so the folder to open is its parent; otherwise the package is
    // itself the folder. Without a result path the folder stays empty too.
    if (!result.made.isEmpty())
        result.folderToOpen = global ? ParentFolder(result.made) : result.made;
    result.log = dlg.m_strPackLogPath;
    // The setting alone does not prove that the list is there, so the disk is asked as well before
    // the result names it.
    const QString checksums = JoinPath(dlg.m_strPackageFolder, QString::fromLatin1(kChecksumListName));
    if (!global && dlg.m_bWriteChecksums && QFileInfo(checksums).isFile())
        result.checksumList = checksums;
    if (global && scanWorldWritten)
        result.scanWorldFile = JoinPath(dlg.m_strSourceFolder, QString::fromLatin1(kScanWorldLocationsName));
    result.notWhole = dlg.m_packageNotWhole.Text();
    result.sites = dlg.m_nSiteCount;
    result.files = dlg.m_nCopiedFileCount;
    result.bytes = dlg.m_nCopiedByteCount;
    result.errors = dlg.m_log.ErrorCount();
    result.warnings = dlg.m_log.WarningCount();
    result.problems = ProblemsOf(dlg);
    return result;
}

QString ChangeStampOf(const QString& path)
{
    // The stamp is meant for comparing one moment with another. A file of 1024 bytes last changed
    // 5 seconds after the epoch gives "1024 5000". A folder at the path counts as no file and
    // gives an empty stamp.
    const QFileInfo file(path);
    if (!file.isFile())
        return QString();
    return QString::number(file.size()) + QLatin1Char(' ')
           + QString::number(file.lastModified().toMSecsSinceEpoch());
}

QString RunHeadline(const RunResult& result)
{
    if (result.stopped)
        return result.stopText;
    // A completed run can still lack an archive; this must be told before the path is quoted
    // below.
    if (result.made.isEmpty())
        return QStringLiteral("No archive was made: the archive could not be written (see the "
                              "pack log).");
    const QString what = result.global ? QStringLiteral("Archive made: ")
                                       : QStringLiteral("Package made: ");
    // An incomplete package outranks logged errors, because the second text says the package can
    // be used. Warnings alone add nothing to the headline.
    QString usable;
    if (!result.notWhole.isEmpty())
        usable = QStringLiteral(" (it is not complete: %1)").arg(result.notWhole);
    else if (result.errors > 0)
        usable = QStringLiteral(" (it can be used; the errors say what is missing from it or "
                                "was left unchanged)");
    return what + Quoted(result.made) + usable;
}

QString RunResultText(const RunResult& result)
{
    if (result.stopped)
        return RunHeadline(result);
    QStringList lines{RunHeadline(result)};
    // A negative site count is raised to 0 before the conversion to unsigned; -1 would otherwise
    // show as 18446744073709551615.
    lines.append(Counted(quint64(qMax(0, result.sites)), "site", "sites") + QStringLiteral(", ")
                 + Counted(result.files, "file", "files") + QStringLiteral(", ")
                 + FormatBytes(result.bytes));
    lines.append(Counted(quint64(result.errors), "error", "errors") + QStringLiteral(", ")
                 + Counted(quint64(result.warnings), "warning", "warnings"));
    lines.append(result.log.isEmpty() ? QStringLiteral("No pack log: the run met no problem.")
                                      : QStringLiteral("Pack log: ") + Quoted(result.log));
    if (!result.checksumList.isEmpty())
        lines.append(QStringLiteral("Checksums: %1 (sha256sum -c checks the package with it)")
                         .arg(Quoted(result.checksumList)));
    if (!result.scanWorldFile.isEmpty())
        lines.append(QStringLiteral("Written into the source: %1").arg(Quoted(result.scanWorldFile)));
    return lines.join(QLatin1Char('\n'));
}

QString ClosingMessageTail(const RunResult& result)
{
    QString tail = RunHeadline(result);
    // A stopped result has no problems in it, so its tail is the stop text alone.
    if (!result.problems.isEmpty())
        tail += QStringLiteral("\nThe problems are listed in the window, errors first.");
    return tail;
}
