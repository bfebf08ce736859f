#include "cli/Reports.h"

#include "pack/FerroloDlg.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Counts and sizes as JSON numbers: exact up to 2^53, far beyond any data set.
QJsonObject TotalsJson(const FileTotals& totals)
{
    return QJsonObject{{QStringLiteral("files"), double(totals.files)},
                       {QStringLiteral("bytes"), double(totals.bytes)}};
}

QString ModeName(bool global)
{
    return global ? QStringLiteral("global") : QStringLiteral("ordinary");
}

QString TotalsText(const FileTotals& totals)
{
    return QStringLiteral("%1 files, %2 (%3 bytes)")
        .arg(totals.files)
        .arg(FormatBytes(totals.bytes))
        .arg(totals.bytes);
}

QString ActionName(PackageFolderAction action)
{
    switch (action) {
    case PackageFolderAction::None:
        break;
    case PackageFolderAction::Create:
        return QStringLiteral("create");
    case PackageFolderAction::Use:
        return QStringLiteral("use");
    case PackageFolderAction::Empty:
        return QStringLiteral("empty");
    }
    return QString();
}

QString ActionText(PackageFolderAction action)
{
    switch (action) {
    case PackageFolderAction::None:
        break;
    case PackageFolderAction::Create:
        return QStringLiteral("would be created");
    case PackageFolderAction::Use:
        return QStringLiteral("exists and is empty: used as it is");
    case PackageFolderAction::Empty:
        return QStringLiteral("holds files: emptied after two questions");
    }
    return QStringLiteral("not checked further");
}

QString EarlierPackageName(EarlierPackageAction action)
{
    switch (action) {
    case EarlierPackageAction::None:
        break;
    case EarlierPackageAction::KeptAside:
        return QStringLiteral("keptAside");
    case EarlierPackageAction::EmptiedFirst:
        return QStringLiteral("emptiedFirst");
    }
    return QString();
}

QString EarlierPackageText(EarlierPackageAction action)
{
    switch (action) {
    case EarlierPackageAction::None:
        break;
    case EarlierPackageAction::KeptAside:
        return QStringLiteral(
            "Earlier package: would be kept aside until the new package is complete\n");
    case EarlierPackageAction::EmptiedFirst:
        return QStringLiteral("Earlier package: would be emptied first (no room for both, or it "
                              "cannot be kept aside)\n");
    }
    return QString();
}

QString ArchiveActionName(ArchiveAction action)
{
    switch (action) {
    case ArchiveAction::None:
        break;
    case ArchiveAction::Create:
        return QStringLiteral("create");
    case ArchiveAction::Replace:
        return QStringLiteral("replace");
    case ArchiveAction::ReplaceAfterQuestion:
        return QStringLiteral("replaceAfterQuestion");
    }
    return QString();
}

QString ArchiveReplacementText(const PreflightReport& report)
{
    const QString line = QStringLiteral("                would replace ") + report.archivePath;
    switch (report.archiveAction) {
    case ArchiveAction::None:
    case ArchiveAction::Create:
        break;
    case ArchiveAction::Replace:
        return line + QStringLiteral(" (made from this source folder: without a question)\n");
    case ArchiveAction::ReplaceAfterQuestion:
        return line + QStringLiteral(" (not made from this source folder: a run asks first)\n");
    }
    return QString();
}

QString VerdictName(PreflightVerdict verdict)
{
    switch (verdict) {
    case PreflightVerdict::Succeeds:
        return QStringLiteral("ok");
    case PreflightVerdict::LogsErrors:
        return QStringLiteral("errors");
    case PreflightVerdict::Refused:
        break;
    }
    return QStringLiteral("refused");
}

void AppendLines(QString& text, const QString& heading, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    text += heading + QLatin1Char('\n');
    for (const QString& line : lines)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
}

// The warnings that no heading of their own lists.
QStringList OtherWarnings(const PreflightReport& report)
{
    QStringList others = report.warnings;
    for (const QString& line : report.outsideLinks + report.windowsNames)
        others.removeOne(line);
    return others;
}

} // namespace

QString RunOutcomeName(const CFerroloDlg& run)
{
    switch (run.m_runOutcome) {
    case RunOutcome::NotRun:
    case RunOutcome::Refused:
        return QStringLiteral("refused");
    case RunOutcome::Stopped:
        return QStringLiteral("stopped");
    case RunOutcome::Cancelled:
        return QStringLiteral("cancelled");
    case RunOutcome::Completed:
        break;
    }
    if (run.m_strResultPath.isEmpty())
        return QStringLiteral("nothing_made");
    return run.m_log.ErrorCount() > 0 ? QStringLiteral("done_with_errors") : QStringLiteral("done");
}

QString StopText(const CFerroloDlg& run)
{
    if (run.m_strPreparedFolder.isEmpty())
        return QStringLiteral("Stopped before anything was packed.");
    if (run.m_bEarlierPartlyDeleted)
        return QStringLiteral("Stopped while the earlier package was deleted: what is left of it "
                              "stays, as said above.");
    if (run.m_leftBehind.IsSet())
        return QStringLiteral("Stopped: the unfinished package could not be removed completely, "
                              "as said above.");
    return QStringLiteral("Stopped: the unfinished package was removed.");
}

int PreflightExitStatus(const PreflightReport& report)
{
    switch (report.Verdict()) {
    case PreflightVerdict::Succeeds:
        return kExitPacked;
    case PreflightVerdict::LogsErrors:
        return kExitPackedWithErrors;
    case PreflightVerdict::Refused:
        break;
    }
    return kExitRefused;
}

QString PreflightText(const PreflightReport& report)
{
    QString text = QStringLiteral("Dry run of \"%1\": nothing is written.\n")
                       .arg(report.global ? QStringLiteral("Prepare for Vantora Global")
                                          : QStringLiteral("Prepare for Vantora"));
    text += QStringLiteral("Source folder:  ") + report.sourceFolder + QLatin1Char('\n');
    text += QStringLiteral("Package folder: ") + report.packageFolder + QStringLiteral(" (")
            + ActionText(report.packageAction) + QStringLiteral(")\n");
    text += EarlierPackageText(report.earlierAction);
    if (report.global) {
        text += QStringLiteral("Archive:        ") + report.archivePath + QLatin1Char('\n');
        text += ArchiveReplacementText(report);
        text += report.scanWorldFileWritten
                    ? QStringLiteral("SWLocation.xml: would be written into the source folder\n")
                    : QStringLiteral("SWLocation.xml: kept as it is (it holds location entries)\n");
    }
    for (const PreflightQuestion& question : report.questions) {
        text += QStringLiteral("A run would ask: ") + question.text
                + (question.answeredYes ? QStringLiteral(" [answered yes by --yes]\n")
                                        : QStringLiteral(" [answered no without --yes]\n"));
    }

    text += QStringLiteral("Sites found: %1\n").arg(report.sites.size());
    for (const PreflightSite& site : report.sites)
        text += QStringLiteral("  ") + site.folder + QLatin1Char('\n');
    if (report.measured) {
        text += QStringLiteral("To copy:        ") + TotalsText(report.copied) + QLatin1Char('\n');
        if (report.global)
            text += QStringLiteral("Left out:       ") + TotalsText(report.leftOut)
                    + QLatin1Char('\n');
        text += QStringLiteral("Space:          needs ") + FormatBytes(report.dataSet.bytes)
                + QStringLiteral(" (the whole source folder), ")
                + (report.freeKnown ? FormatBytes(report.freeBytes) + QStringLiteral(" free")
                                    : QStringLiteral("free space unknown"))
                + QLatin1Char('\n');
    }

    for (const PreflightSite& site : report.sites) {
        text += QStringLiteral("Linked files of ") + site.name + QStringLiteral(": ");
        if (site.markupFile.isEmpty()) {
            text += QStringLiteral("no markup\n");
            continue;
        }
        text += site.markupFile
                + (site.markupFromStore ? QStringLiteral(" (stored by the viewer)") : QString())
                + QLatin1Char('\n');
        if (site.links.empty())
            text += QStringLiteral("  none\n");
        for (const PreflightLink& link : site.links) {
            text += link.found ? QStringLiteral("  found   ") + link.linkText
                                     + QStringLiteral("  ->  stored as ") + link.storedName
                               : QStringLiteral("  MISSING ") + link.linkText
                                     + QStringLiteral("  (looked up as ") + link.path
                                     + QLatin1Char(')');
            if (!link.replacedBy.isEmpty())
                text += QStringLiteral(", replaced by ") + link.replacedBy;
            text += QLatin1Char('\n');
        }
    }

    AppendLines(text, QStringLiteral("A run would log these errors:"), report.errors);
    AppendLines(text, QStringLiteral("Links to outside the source folder (copied as their content):"),
                report.outsideLinks);
    AppendLines(text, QStringLiteral("Names Windows cannot take as they are:"),
                report.windowsNames);
    AppendLines(text, QStringLiteral("A run would log these warnings:"), OtherWarnings(report));
    AppendLines(text, QStringLiteral("A run would be refused:"), report.refusals);
    switch (report.Verdict()) {
    case PreflightVerdict::Succeeds:
        text += QStringLiteral("Verdict: a run would succeed.\n");
        break;
    case PreflightVerdict::LogsErrors:
        text += QStringLiteral("Verdict: a run would succeed and log %1 error(s).\n")
                    .arg(report.errors.size());
        break;
    case PreflightVerdict::Refused:
        text += QStringLiteral("Verdict: a run would be refused.\n");
        break;
    }
    return text;
}

QJsonObject PreflightJson(const PreflightReport& report)
{
    QJsonArray questions;
    for (const PreflightQuestion& question : report.questions)
        questions.append(QJsonObject{
            {QStringLiteral("text"), question.text},
            {QStringLiteral("answer"), question.answeredYes ? QStringLiteral("yes")
                                                            : QStringLiteral("no")}});
    QJsonArray sites;
    for (const PreflightSite& site : report.sites) {
        QJsonArray links;
        for (const PreflightLink& link : site.links)
            links.append(QJsonObject{{QStringLiteral("link"), link.linkText},
                                     {QStringLiteral("path"), link.path},
                                     {QStringLiteral("found"), link.found},
                                     {QStringLiteral("storedName"), TextOrNull(link.storedName)},
                                     {QStringLiteral("replacedBy"), TextOrNull(link.replacedBy)}});
        sites.append(QJsonObject{{QStringLiteral("name"), site.name},
                                 {QStringLiteral("folder"), site.folder},
                                 {QStringLiteral("markup"), TextOrNull(site.markupFile)},
                                 {QStringLiteral("markupFromStore"), site.markupFromStore},
                                 {QStringLiteral("linkedFiles"), links}});
    }
    const QJsonValue null(QJsonValue::Null);
    QJsonObject json{
        {QStringLiteral("dryRun"), true},
        {QStringLiteral("mode"), ModeName(report.global)},
        {QStringLiteral("source"), report.sourceFolder},
        {QStringLiteral("packageFolder"), report.packageFolder},
        {QStringLiteral("archive"), TextOrNull(report.archivePath)},
        {QStringLiteral("archiveAction"), TextOrNull(ArchiveActionName(report.archiveAction))},
        {QStringLiteral("verdict"), VerdictName(report.Verdict())},
        {QStringLiteral("exitStatus"), PreflightExitStatus(report)},
        {QStringLiteral("refusals"), QJsonArray::fromStringList(report.refusals)},
        {QStringLiteral("packageFolderAction"), TextOrNull(ActionName(report.packageAction))},
        {QStringLiteral("earlierPackage"), TextOrNull(EarlierPackageName(report.earlierAction))},
        {QStringLiteral("questions"), questions},
        {QStringLiteral("scanWorldLocationsWritten"), report.scanWorldFileWritten},
        {QStringLiteral("sites"), sites},
        {QStringLiteral("copy"), report.measured ? QJsonValue(TotalsJson(report.copied)) : null},
        {QStringLiteral("leftOut"), report.measured && report.global
                                        ? QJsonValue(TotalsJson(report.leftOut))
                                        : null},
        {QStringLiteral("space"),
         report.measured
             ? QJsonValue(QJsonObject{
                   {QStringLiteral("needed"), double(report.dataSet.bytes)},
                   {QStringLiteral("free"),
                    report.freeKnown ? QJsonValue(double(report.freeBytes)) : null}})
             : null},
        {QStringLiteral("errors"), QJsonArray::fromStringList(report.errors)},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(report.warnings)},
        {QStringLiteral("outsideLinks"), QJsonArray::fromStringList(report.outsideLinks)},
        {QStringLiteral("windowsNames"), QJsonArray::fromStringList(report.windowsNames)},
    };
    return json;
}

int RunExitStatus(const CFerroloDlg& run)
{
    if (run.m_runOutcome != RunOutcome::Completed)
        return StopSignalReceived() != 0 ? kExitSignalBase + StopSignalReceived() : kExitRefused;
    if (run.m_strResultPath.isEmpty())
        return kExitNothingMade;
    return run.m_log.ErrorCount() > 0 ? kExitPackedWithErrors : kExitPacked;
}

int WorseExitStatus(int first, int second)
{
    return qMax(first, second);
}

QJsonObject RunResultJson(const CFerroloDlg& run, bool global, qint64 elapsedMs,
                          const QString& reason)
{
    const QJsonObject counts{
        {QStringLiteral("sites"), run.m_nSiteCount},
        {QStringLiteral("files"), double(run.m_nCopiedFileCount)},
        {QStringLiteral("bytes"), double(run.m_nCopiedByteCount)},
        {QStringLiteral("linkedFiles"), int(run.m_arrFilePairs.size())},
        {QStringLiteral("errors"), run.m_log.ErrorCount()},
        {QStringLiteral("warnings"), run.m_log.WarningCount()},
    };
    const QString outcome = RunOutcomeName(run);
    const bool done = outcome == QLatin1String("done");
    return QJsonObject{
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("exitStatus"), RunExitStatus(run)},
        {QStringLiteral("mode"), ModeName(global)},
        {QStringLiteral("source"), run.m_strSourceFolder},
        {QStringLiteral("path"), TextOrNull(run.m_strResultPath)},
        {QStringLiteral("reason"), done ? QJsonValue(QJsonValue::Null) : TextOrNull(reason)},
        {QStringLiteral("counts"), counts},
        {QStringLiteral("log"), TextOrNull(run.m_strPackLogPath)},
        {QStringLiteral("leftBehind"), TextOrNull(run.m_leftBehind.Text())},
        {QStringLiteral("seconds"), double(elapsedMs) / 1000.0},
    };
}

QJsonObject UnrunResultJson(const QString& source, bool global, const QString& outcome,
                            const QJsonValue& exitStatus, const QString& reason)
{
    const QJsonValue null(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("exitStatus"), exitStatus.isUndefined() ? null : exitStatus},
        {QStringLiteral("mode"), ModeName(global)},
        {QStringLiteral("source"), source},
        {QStringLiteral("path"), null},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("counts"), null},
        {QStringLiteral("log"), null},
        {QStringLiteral("leftBehind"), null},
        {QStringLiteral("seconds"), 0},
    };
}

int VerifyExitStatus(const VerifyReport& report)
{
    switch (report.outcome) {
    case VerifyOutcome::Sound:
        return kExitPacked;
    case VerifyOutcome::Problems:
        return kExitPackedWithErrors;
    case VerifyOutcome::Unreadable:
        return kExitRefused;
    case VerifyOutcome::Stopped:
        break;
    }
    return kExitSignalBase + StopSignalReceived();
}

QJsonObject VerifyJson(const VerifyReport& report)
{
    static const char* const kOutcomes[] = {"sound", "problems", "unreadable", "stopped"};
    QJsonArray problems;
    for (const VerifyProblem& problem : report.problems) {
        problems.append(QJsonObject{
            {QStringLiteral("severity"), problem.severity == VerifySeverity::Error
                                             ? QStringLiteral("error")
                                             : QStringLiteral("warning")},
            {QStringLiteral("path"), problem.path},
            {QStringLiteral("text"), problem.text},
        });
    }
    return QJsonObject{
        {QStringLiteral("outcome"), QLatin1String(kOutcomes[int(report.outcome)])},
        {QStringLiteral("exitStatus"), VerifyExitStatus(report)},
        {QStringLiteral("package"), report.packagePath},
        {QStringLiteral("kind"), report.archive ? QStringLiteral("archive")
                                                : QStringLiteral("folder")},
        {QStringLiteral("errors"), report.ErrorCount()},
        {QStringLiteral("warnings"), report.WarningCount()},
        {QStringLiteral("problems"), problems},
    };
}
