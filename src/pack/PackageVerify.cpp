/*
 * Verifies a received package and turns the findings into text. VerifyPackage resolves a link
 * given as the path, picks the folder or the archive check by file type, and passes one
 * VerifyReport through the steps, which add their problems to it. The two checks return false only
 * for a stop; damage and unreadable input are recorded in the report instead. The outcome is
 * settled last, from that return value and the errors counted, and the text functions only read
 * the finished report.
 */
#include "pack/PackageVerify.h"

#include "pack/ReceivedFolder.h"
#include "pack/VerifySteps.h"
#include "platform/DialogHost.h"
#include "platform/NativePath.h"
#include "support/ChecksumList.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// Both kinds of package: the bytes first, then, on what they allow, the meaning.
bool CheckArchive(VerifyReport& report, const CStopToken& stop, const VerifyProgress& progress)
{
    std::unique_ptr<CArchiveContent> content;
    if (!CheckArchiveBytes(report, content, stop, progress))
        return false;
    // Without an entry list that can be trusted, no entry was read.
    report.contentsChecked = content != nullptr;
    if (content)
        CheckPackageMeaning(*content, true, report);
    // True means the check ran to its end, not that the archive is sound: errors are counted later
    // in VerifyPackage.
    return true;
}

// A folder is listed once, without following a link, and read only through that listing.
bool CheckFolder(VerifyReport& report, const CStopToken& stop, const VerifyProgress& progress)
{
    CReceivedFolder folder(report.CheckedPath());
    if (!folder.List(stop)) {
        // List also fails when it is stopped, so the stop is asked first; otherwise a stopped
        // check would be reported as an unreadable folder.
        if (stop.Requested())
            return false;
        report.AddError(QString(), QStringLiteral("the package folder cannot be read"));
        report.outcome = VerifyOutcome::Unreadable;
        return true;
    }
    CheckUnfinishedPackage(folder, report);
    CheckFolderEntries(folder, report);
    if (!CheckFolderChecksums(folder, report, stop, progress))
        return false;
    // Reached even when the earlier steps added errors, since only a stop returns early, so one
    // report covers both bytes and meaning.
    CheckPackageMeaning(CFolderContent(report.CheckedPath(), folder), false, report);
    return true;
}

// Where the link at `path` leads, for the report; false, with the error said, when it leads
// nowhere.
bool FollowGivenLink(VerifyReport& report)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path given = ToFsPath(report.packagePath);
    // symlink_status looks at the entry itself, not its target. A missing path is no link either
    // and passes here; VerifyPackage reports it by its file type.
    if (!fs::is_symlink(fs::symlink_status(given, error)))
        return true;
    const fs::path target = fs::canonical(given, error);
    if (error) {
        // canonical failed on the whole chain, so the message names only the first hop, as the
        // link stores it. Both texts go into one arg call, so a "%2" inside the package path is
        // not taken for a placeholder.
        report.AddError(QString(), QStringLiteral("no package folder or archive at %1: a link "
                                                  "that leads nowhere (to %2)")
                                       .arg(report.packagePath,
                                            FromFsPath(fs::read_symlink(given, error))));
        return false;
    }
    report.linkTarget = FromFsPath(target);
    return true;
}

} // namespace

VerifyReport VerifyPackage(const QString& path, const CStopToken& stop,
                           const VerifyProgress& progress)
{
    VerifyReport report;
    report.packagePath = path;
    report.contentsChecked = false;
    if (!FollowGivenLink(report)) {
        report.outcome = VerifyOutcome::Unreadable;
        return report;
    }
    std::error_code error;
    // The error is not asked: a failed query gives a status that is neither folder nor regular
    // file and ends in the last branch.
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(ToFsPath(report.CheckedPath()), error);
    bool finished = false;
    if (std::filesystem::is_directory(status)) {
        finished = CheckFolder(report, stop, progress);
    } else if (std::filesystem::is_regular_file(status)) {
        // Set before the check, so that the verdict line knows an archive even when the check ends
        // early.
        report.archive = true;
        finished = CheckArchive(report, stop, progress);
    } else {
        report.AddError(QString(), QStringLiteral("no package folder or archive at ") + path);
        report.outcome = VerifyOutcome::Unreadable;
        return report;
    }
    // A stop outranks errors already found: they stay listed, but a partial check gives no
    // verdict. An Unreadable set by a step is kept, and warnings alone still leave the package
    // Sound.
    if (!finished) {
        report.outcome = VerifyOutcome::Stopped;
        report.contentsChecked = false;
    } else if (report.outcome != VerifyOutcome::Unreadable) {
        report.outcome = report.ErrorCount() > 0 ? VerifyOutcome::Problems : VerifyOutcome::Sound;
    } else {
        report.contentsChecked = false;
    }
    return report;
}

VerifyReport VerifyPackageWithHost(const QString& path, IDialogHost& host)
{
    constexpr int kBarSteps = 1000;
    // The token and the progress callback hold the host by reference, so it must outlive this
    // call.
    const CStopToken stop([&host] { return host.StopRequested(); });
    host.ShowProgress(true);
    host.SetProgressRange(0, kBarSteps);
    VerifyReport report = VerifyPackage(path, stop, [&host](quint64 done, quint64 total) {
        // Multiplying before dividing keeps the fraction: 3 of 8 gives 3 * 1000 / 8 = 375. A count
        // beyond the total stops at 1000, and a total of zero shows an empty bar instead of
        // dividing by zero.
        host.SetProgressPosition(total > 0 ? int(qMin(done, total) * kBarSteps / total) : 0);
        host.ReportWork({WorkPhase::Verifying, QString(), done, total, true});
    });
    host.ShowProgress(false);
    return report;
}

QString VerifyProblemLine(const VerifyProblem& problem)
{
    const QString severity = problem.severity == VerifySeverity::Error
                                 ? QStringLiteral("Error: ")
                                 : QStringLiteral("Warning: ");
    // A received name may hold a line feed: escaped, it cannot forge a line of its own.
    if (problem.path.isEmpty())
        return EscapedLine(severity + problem.text);
    return EscapedLine(severity + problem.path + QStringLiteral(": ") + problem.text);
}

QString VerifyVerdictLine(const VerifyReport& report)
{
    QString path = report.packagePath;
    if (!report.linkTarget.isEmpty())
        path += QStringLiteral(" (a link to %1)").arg(report.linkTarget);
    // An archive that could not be read says why in its errors; a folder lacks only its list.
    const bool sayUnchecked = !report.contentsChecked && !report.archive;
    const QString unchecked = QStringLiteral("its files' contents were not checked (no %1)")
                                  .arg(QString::fromLatin1(kChecksumListName));
    switch (report.outcome) {
    case VerifyOutcome::Sound: {
        QString verdict = QStringLiteral("Sound package");
        if (report.WarningCount() > 0)
            verdict += QStringLiteral(", with %1 warnings").arg(report.WarningCount());
        if (sayUnchecked)
            verdict += QStringLiteral(", but ") + unchecked;
        return verdict + QStringLiteral(": ") + path;
    }
    case VerifyOutcome::Problems:
        // The path is filled in last, because each arg call searches the text filled in so far,
        // and a path containing "%1" would otherwise be altered.
        return QStringLiteral("Damaged package (%1 errors, %2 warnings)%3: %4")
            .arg(report.ErrorCount())
            .arg(report.WarningCount())
            .arg(sayUnchecked ? QStringLiteral(", and ") + unchecked : QString())
            .arg(path);
    case VerifyOutcome::Unreadable:
        return QStringLiteral("Cannot read the package: ") + path;
    case VerifyOutcome::Stopped:
        break;
    }
    return QStringLiteral("Stopped before the end: ") + path;
}

QString VerifyReportText(const VerifyReport& report)
{
    QString text;
    for (const VerifyProblem& problem : report.problems)
        text += VerifyProblemLine(problem) + QLatin1Char('\n');
    return text + VerifyVerdictLine(report) + QLatin1Char('\n');
}
