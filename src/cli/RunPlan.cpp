/*
 * Gives each source of a command its package field, then looks for pairs of runs that would damage
 * each other. PlanRuns only builds the list; PlanRefusal takes that list with the same `global`
 * flag and returns the first conflict as a message, or an empty string. Names are compared before
 * folders, because the folders are derived from them.
 */
#include "cli/RunPlan.h"

#include "pack/FerroloDlg.h"
#include "pack/FolderRules.h"
#include "pack/InputChecks.h"
#include "platform/PathRules.h"
#include "support/Messages.h"
#include "support/PackageNames.h"

namespace {

QString SourceName(const PlannedRun& run)
{
    return LastPathComponent(run.source);
}

// What two runs of one name would both write: the package folder, or the Global archive.
QString PackageOf(const PlannedRun& run, bool global)
{
    if (!global)
        return run.packageField;
    return JoinPath(JoinPath(run.packageField, QString::fromLatin1(kArchiveFolderName)),
                    SourceName(run) + QLatin1String(kArchiveSuffix));
}

// The folder a run may empty or delete: its package folder, or its Global staging folder.
QString FolderEmptiedBy(const PlannedRun& run, bool global)
{
    return global ? GlobalPackageFolderOf(run.packageField, run.source) : run.packageField;
}

} // namespace

// With /a/x and /b/y and the location /out, ordinary runs get /out/x and /out/y, while Global runs
// both keep /out.
std::vector<PlannedRun> PlanRuns(const QStringList& sources, const QString& location, bool global)
{
    std::vector<PlannedRun> runs;
    for (const QString& source : sources) {
        const bool ownFolder = sources.size() > 1 && !global;
        runs.push_back({source, ownFolder ? JoinPath(location, LastPathComponent(source)) : location});
    }
    return runs;
}

QString PlanRefusal(const std::vector<PlannedRun>& runs, bool global)
{
    if (runs.size() < 2)
        return QString();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (SourceName(runs[i]).isEmpty())
            return QStringLiteral("%1 has no name of its own to name its package by; give it in "
                                  "a command of its own.")
                .arg(runs[i].source);
        // Compares each pair once. Empty names have been refused by then, so two of them never
        // count as equal.
        for (size_t j = 0; j < i; ++j) {
            if (SourceName(runs[i]).compare(SourceName(runs[j]), Qt::CaseInsensitive) == 0)
                return QStringLiteral("%1 and %2 would both be packed into %3 and overwrite each "
                                      "other; nothing was packed. Give sources of one name in "
                                      "separate commands.")
                    .arg(runs[j].source, runs[i].source, PackageOf(runs[j], global));
        }
    }
    // PlanRuns gives all Global runs the same field, so the first one speaks for all.
    const QString location = global ? runs.front().packageField : QString();
    for (const PlannedRun& run : runs) {
        // Goes through both directions of each pair, since either run's folder may overlap the
        // other's source.
        for (const PlannedRun& other : runs) {
            if (&run == &other)
                continue;
            // Each run refuses the overlap with its own source itself.
            const QString folder = FolderEmptiedBy(run, global);
            // Only an overlap counts here; other answers of FolderRefusal are passed over.
            if (FolderRefusal(other.source, folder, location) == IDS_PACKAGE_OVERLAPS_SOURCE)
                return QStringLiteral("The package folder %1 of %2 overlaps %3, the source of "
                                      "another run; nothing was packed.")
                    .arg(folder, run.source, other.source);
        }
    }
    return QString();
}
