/*
 * Turns what a preflight, a pack run or a package check has recorded into fixed words, exit
 * statuses and JSON objects. Helpers map enum values to words and give an empty string where there
 * is nothing to name; TextOrNull then makes that null, so a document keeps its full set of keys
 * whatever happened. The outcome word and the exit status of a document come from separate
 * functions that read the same state, so a change to one usually needs its match in the other. Run
 * and check statuses also read the process-wide stop signal at the moment they are asked for.
 */
#include "cli/Reports.h"

#include "pack/FerroloDlg.h"
#include "cli/StopSignals.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// The form of every JSON document; it grows by one when a key changes its meaning or goes.
constexpr int kJsonSchemaVersion = 1;
// Shared by the preflight, run, unrun and verify documents, so that the key is spelled alike in
// all of them.
const QString kSchemaVersionKey = QStringLiteral("schemaVersion");

// Keeps "there is none" apart from text: an empty string, which as a plain QJsonValue would come
// out as "", becomes null. The helpers below that return an empty string count on this.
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

// None leaves the switch for the empty string, which PreflightJson writes as null. With no default
// label, a compiler can warn when a new enumerator has no word yet.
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

// What a killed run left that the run would settle first, or null.
QJsonValue LeftoverJson(const PreflightReport& report)
{
    if (report.leftoverFolder.isEmpty())
        return QJsonValue(QJsonValue::Null);
    // Only Deleted is told as "delete"; whatever other value leftoverAction has beside a named
    // folder reads as "putBack".
    return QJsonObject{{QStringLiteral("folder"), report.leftoverFolder},
                       {QStringLiteral("action"),
                        report.leftoverAction == EarlierLeftover::Deleted ? QStringLiteral("delete")
                                                                          : QStringLiteral("putBack")}};
}

// The words are part of the JSON form, so renaming one changes the document for its readers even
// though the enum stays. None ends as null, as in ActionName.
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

// ReplaceAfterQuestion has a word of its own, so a reader of the dry run can tell a replacement
// that depends on an answer from one that goes ahead unasked.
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

// Why a found linked file is not gathered; empty for one that is, or is not found.
QString LinkRefusalName(LinkedFileAction action)
{
    switch (action) {
    case LinkedFileAction::InSystemFolder:
        return QStringLiteral("systemFolder");
    case LinkedFileAction::PartOfPackage:
        return QStringLiteral("partOfPackage");
    case LinkedFileAction::NotAFile:
        return QStringLiteral("notAFile");
    // These four are listed rather than left to a default, so a new action has to be sorted into
    // refused or not. NotFound needs no word here because LinksJson tells it by its `found` key.
    case LinkedFileAction::NotFound:
    case LinkedFileAction::Known:
    case LinkedFileAction::InPlace:
    case LinkedFileAction::Copy:
        break;
    }
    return QString();
}

// Refused falls out of the switch to the last line, so a value outside the enum would also read as
// "refused" and not as a success. PreflightExitStatus takes the same path, which keeps word and
// number paired: "ok" with 0, "errors" with 1, "refused" with 2.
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

// Gives one object per link in the order of the report, and an empty array, not null, for no
// links. A link that was found but lies in a system folder has `found` true and `refused`
// "systemFolder"; one that was not found has `found` false and `refused` null.
QJsonArray LinksJson(const std::vector<PreflightLink>& links)
{
    QJsonArray found;
    for (const PreflightLink& link : links)
        found.append(QJsonObject{{QStringLiteral("link"), link.linkText},
                                 {QStringLiteral("path"), link.path},
                                 {QStringLiteral("found"), link.found},
                                 {QStringLiteral("storedName"), TextOrNull(link.storedName)},
                                 {QStringLiteral("refused"), TextOrNull(LinkRefusalName(link.action))},
                                 {QStringLiteral("replacedBy"), TextOrNull(link.replacedBy)}});
    return found;
}

} // namespace

// Tests how the run ended before what it made: the result path and the error count matter only for
// a completed run. An empty result path wins over logged errors, so a completed run with five
// errors and no package is "nothing_made", not "done_with_errors".
QString RunOutcomeName(const CFerroloDlg& run)
{
    switch (run.m_runOutcome) {
    // A run that never started is reported like a refused one; the JSON has no separate word for
    // it.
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

// The order of the tests matters. Without a prepared folder there is nothing to tell of a
// clean-up, and a partly deleted earlier package is named before anything left behind, so that
// case is told even when both hold. The last line is reached only when none of the three applies.
// Two of the texts say "as said above" and so rely on the details having been printed before.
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

// Borrows the statuses of a real run, so a script can treat a dry run's status like that of the
// run it foretells. PreflightJson calls this for `exitStatus`, which ties the number in the
// document to the same verdict as its word.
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

// Builds the lists first and then the whole document in one initializer. Lists are always arrays,
// empty when there is nothing to tell, while single values that do not apply are null. Sizes count
// only when `measured` is set; otherwise `copy`, `kept`, `leftOut` and `space` are null rather
// than a misleading zero.
QJsonObject PreflightJson(const PreflightReport& report)
{
    QJsonArray questions;
    for (const PreflightQuestion& question : report.questions)
        questions.append(QJsonObject{
            {QStringLiteral("text"), question.text},
            {QStringLiteral("answer"), question.answeredYes ? QStringLiteral("yes")
                                                            : QStringLiteral("no")}});
    // A site without a markup file still gets its entry, with `markup` null and whatever links it
    // has.
    QJsonArray sites;
    for (const PreflightSite& site : report.sites) {
        sites.append(QJsonObject{{QStringLiteral("name"), site.name},
                                 {QStringLiteral("folder"), site.folder},
                                 {QStringLiteral("markup"), TextOrNull(site.markupFile)},
                                 {QStringLiteral("markupFromStore"), site.markupFromStore},
                                 {QStringLiteral("linkedFiles"), LinksJson(site.links)}});
    }
    // Typed as QJsonValue because it stands in conditional expressions, whose two branches must
    // agree on a type; the objects opposite it are wrapped in QJsonValue for the same reason.
    const QJsonValue null(QJsonValue::Null);
    // Null when there is no geotags file at all; a file without links gives an object with an
    // empty `linkedFiles` array instead.
    const QJsonValue geoTags =
        report.geoTagsFile.isEmpty()
            ? null
            : QJsonValue(QJsonObject{{QStringLiteral("file"), report.geoTagsFile},
                                     {QStringLiteral("linkedFiles"), LinksJson(report.geoTagLinks)}});
    // `leftOut` needs a Global run as well as a measurement, so it is null in ordinary mode.
    // Within `space`, `free` can be null by itself: the need is known, the free space could not be
    // told.
    QJsonObject json{
        {kSchemaVersionKey, kJsonSchemaVersion},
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
        {QStringLiteral("leftover"), LeftoverJson(report)},
        {QStringLiteral("questions"), questions},
        {QStringLiteral("scanWorldLocationsWritten"), report.scanWorldFileWritten},
        {QStringLiteral("sites"), sites},
        {QStringLiteral("geoTags"), geoTags},
        {QStringLiteral("copy"), report.measured ? QJsonValue(TotalsJson(report.copied)) : null},
        // Of what the copy takes, the files kept unchanged from the earlier package.
        {QStringLiteral("kept"), report.measured ? QJsonValue(TotalsJson(report.kept)) : null},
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

// Follows the same order as RunOutcomeName: ended early, nothing made, then errors.
int RunExitStatus(const CFerroloDlg& run)
{
    // For a run that did not complete, the signal decides and not the kind of outcome: SIGINT (2)
    // gives 128 + 2 = 130, and without a signal even a cancelled run returns 2. A signal that
    // arrives too late to keep the run from completing does not alter its status.
    if (run.m_runOutcome != RunOutcome::Completed)
        return StopSignalReceived() != 0 ? kExitSignalBase + StopSignalReceived() : kExitRefused;
    if (run.m_strResultPath.isEmpty())
        return kExitNothingMade;
    return run.m_log.ErrorCount() > 0 ? kExitPackedWithErrors : kExitPacked;
}

// Works only while the numbers in ExitStatus rise with severity; a new status must be given a
// value that fits that order.
int WorseExitStatus(int first, int second)
{
    return qMax(first, second);
}

// Reads the fields the run left behind, so it belongs after the run's end and before the same
// object runs again.
QJsonObject RunResultJson(const CFerroloDlg& run, bool global, qint64 elapsedMs,
                          const QString& reason)
{
    // The run's copied totals include the kept files, so the truly copied part is the difference:
    // 120 files of which 100 were kept give `files` 120, `keptFiles` 100 and `copiedFiles` 20. The
    // kept totals must never exceed the copied ones, or the difference turns negative.
    const QJsonObject counts{
        {QStringLiteral("sites"), run.m_nSiteCount},
        {QStringLiteral("files"), double(run.m_nCopiedFileCount)},
        {QStringLiteral("bytes"), double(run.m_nCopiedByteCount)},
        // Of those, what a re-pack took unchanged from the earlier package and what it copied.
        {QStringLiteral("keptFiles"), double(run.m_nKeptFileCount)},
        {QStringLiteral("keptBytes"), double(run.m_nKeptByteCount)},
        {QStringLiteral("copiedFiles"), double(run.m_nCopiedFileCount - run.m_nKeptFileCount)},
        {QStringLiteral("copiedBytes"), double(run.m_nCopiedByteCount - run.m_nKeptByteCount)},
        {QStringLiteral("linkedFiles"), int(run.m_arrFilePairs.size())},
        {QStringLiteral("errors"), run.m_log.ErrorCount()},
        {QStringLiteral("warnings"), run.m_log.WarningCount()},
    };
    // Taken once, for both the `outcome` key and the test on `reason`.
    const QString outcome = RunOutcomeName(run);
    // A stop that left part of the earlier package to delete is worth its words, done or not.
    const bool done = outcome == QLatin1String("done") && !run.m_bEarlierDeleteLeft;
    // A reason passed along with a plain "done" is dropped; in the other cases an empty one, the
    // default argument, becomes null. Time is given in seconds with its fraction: 1500 ms becomes
    // 1.5.
    return QJsonObject{
        {kSchemaVersionKey, kJsonSchemaVersion},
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

// Must keep the same keys as RunResultJson, so that a list of several sources can be read in one
// way; a key added there belongs here too. The reason is written as given, so an empty one stays
// an empty string.
QJsonObject UnrunResultJson(const QString& source, bool global, const QString& outcome,
                            const QJsonValue& exitStatus, const QString& reason)
{
    const QJsonValue null(QJsonValue::Null);
    return QJsonObject{
        {kSchemaVersionKey, kJsonSchemaVersion},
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

// A stopped check leaves the switch and adds the signal to 128, as in 143 for SIGTERM (15). It
// relies on the signal flag still being set when the status is asked for.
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
    // Indexed by the number of the VerifyOutcome value, so the words must stand in the order of
    // the enum; a new enumerator needs its word at the same place, or the lookup picks a wrong one
    // or runs past the end.
    static const char* const kOutcomes[] = {"sound", "problems", "unreadable", "stopped"};
    QJsonArray problems;
    for (const VerifyProblem& problem : report.problems) {
        // Any severity other than Error is written as "warning". `packLogLine` is null for a
        // problem that has no such line.
        problems.append(QJsonObject{
            {QStringLiteral("severity"), problem.severity == VerifySeverity::Error
                                             ? QStringLiteral("error")
                                             : QStringLiteral("warning")},
            {QStringLiteral("path"), problem.path},
            {QStringLiteral("text"), problem.text},
            {QStringLiteral("packLogLine"), TextOrNull(problem.packLogLine)},
        });
    }
    return QJsonObject{
        {kSchemaVersionKey, kJsonSchemaVersion},
        {QStringLiteral("outcome"), QLatin1String(kOutcomes[int(report.outcome)])},
        {QStringLiteral("exitStatus"), VerifyExitStatus(report)},
        {QStringLiteral("package"), report.packagePath},
        {QStringLiteral("linkTarget"), TextOrNull(report.linkTarget)},
        {QStringLiteral("kind"), report.archive ? QStringLiteral("archive")
                                                : QStringLiteral("folder")},
        {QStringLiteral("contentsChecked"), report.contentsChecked},
        {QStringLiteral("errors"), report.ErrorCount()},
        {QStringLiteral("warnings"), report.WarningCount()},
        {QStringLiteral("problems"), problems},
    };
}
