/*
 * Checks a finished package and puts the result into words. VerifyPackage picks the folder or the
 * archive way by what is at the path; each checks the bytes first and the meaning after, and both
 * add their problems to one report. The outcome is settled at the end from that report, unless a
 * step already found the package unreadable or was stopped. VerifyPackageWithHost runs the same
 * check with a dialog's stop request and progress bar, and the text functions only read the
 * finished report.
 */
#include "pack/PackageVerify.h"

#include "pack/VerifySteps.h"
#include "platform/DialogHost.h"

#include "platform/NativePath.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

int CountOf(const VerifyReport& report, VerifySeverity severity)
{
    return int(std::count_if(report.problems.begin(), report.problems.end(),
                             [severity](const VerifyProblem& problem) {
                                 return problem.severity == severity;
                             }));
}

// Both kinds of package: the bytes first, then, on what they allow, the meaning.
bool CheckArchive(VerifyReport& report, const CStopToken& stop, const VerifyProgress& progress)
{
    std::unique_ptr<CArchiveContent> content;
    // False means the check was stopped, which VerifyPackage turns into the outcome; problems that
    // were found go into the report and still return true.
    if (!CheckArchiveBytes(report, content, stop, progress))
        return false;
    // The content can be missing after a check that ran to its end; then there is nothing to judge
    // the meaning of, and the report stands as it is.
    if (content)
        CheckPackageMeaning(*content, true, report);
    return true;
}

bool CheckFolder(VerifyReport& report, const CStopToken& stop, const VerifyProgress& progress)
{
    if (!CheckFolderChecksums(report, stop, progress))
        return false;
    // The temporary content lives until the call returns, which is as long as the check refers to
    // it.
    CheckPackageMeaning(CFolderContent(report.packagePath), false, report);
    return true;
}

} // namespace

void VerifyReport::AddError(const QString& path, const QString& text)
{
    problems.push_back(VerifyProblem{VerifySeverity::Error, path, text});
}

void VerifyReport::AddWarning(const QString& path, const QString& text)
{
    problems.push_back(VerifyProblem{VerifySeverity::Warning, path, text});
}

int VerifyReport::ErrorCount() const
{
    return CountOf(*this, VerifySeverity::Error);
}

int VerifyReport::WarningCount() const
{
    return CountOf(*this, VerifySeverity::Warning);
}

VerifyReport VerifyPackage(const QString& path, const CStopToken& stop,
                           const VerifyProgress& progress)
{
    VerifyReport report;
    report.packagePath = path;
    std::error_code error;
    // Taken with an error code, so a path that does not exist or cannot be looked at throws
    // nothing and falls to the last branch. Links are followed.
    const std::filesystem::file_status status = std::filesystem::status(ToFsPath(path), error);
    bool finished = false;
    if (std::filesystem::is_directory(status)) {
        finished = CheckFolder(report, stop, progress);
    } else if (std::filesystem::is_regular_file(status)) {
        report.archive = true;
        finished = CheckArchive(report, stop, progress);
    } else {
        report.AddError(QString(), QStringLiteral("no package folder or archive at ") + path);
        report.outcome = VerifyOutcome::Unreadable;
        return report;
    }
    // The order matters: a stopped check gets no verdict even if it already found errors, and an
    // Unreadable set by a step is kept. Otherwise a single error makes the package damaged, while
    // warnings alone leave it sound.
    if (!finished)
        report.outcome = VerifyOutcome::Stopped;
    else if (report.outcome != VerifyOutcome::Unreadable)
        report.outcome = report.ErrorCount() > 0 ? VerifyOutcome::Problems : VerifyOutcome::Sound;
    return report;
}

VerifyReport VerifyPackageWithHost(const QString& path, IDialogHost& host)
{
    constexpr int kBarSteps = 1000;
    // The token asks the host each time it is queried, so the host must outlive the check.
    const CStopToken stop([&host] { return host.StopRequested(); });
    host.ShowProgress(true);
    host.SetProgressRange(0, kBarSteps);
    VerifyReport report = VerifyPackage(path, stop, [&host](quint64 done, quint64 total) {
        // Scaled to the bar's steps: 500 of 2000 bytes give 250 of 1000. The cap keeps the
        // position within the range if more is done than was announced, and a total of zero must
        // not be divided by.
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
    // A problem of the package as a whole has no path, and the line would otherwise start with a
    // stray colon.
    if (problem.path.isEmpty())
        return severity + problem.text;
    return severity + problem.path + QStringLiteral(": ") + problem.text;
}

QString VerifyVerdictLine(const VerifyReport& report)
{
    const QString path = report.packagePath;
    switch (report.outcome) {
    case VerifyOutcome::Sound:
        if (report.WarningCount() == 0)
            return QStringLiteral("Sound package: ") + path;
        return QStringLiteral("Sound package, with %1 warnings: %2")
            .arg(report.WarningCount())
            .arg(path);
    case VerifyOutcome::Problems:
        return QStringLiteral("Damaged package (%1 errors, %2 warnings): %3")
            .arg(report.ErrorCount())
            .arg(report.WarningCount())
            .arg(path);
    case VerifyOutcome::Unreadable:
        return QStringLiteral("Cannot read the package: ") + path;
    case VerifyOutcome::Stopped:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every way out.
        break;
    }
    return QStringLiteral("Stopped before the end: ") + path;
}

QString VerifyReportText(const VerifyReport& report)
{
    QString text;
    // Problems stand in the order they were found, with the verdict as the last line, so a sound
    // package without warnings gives one line.
    for (const VerifyProblem& problem : report.problems)
        text += VerifyProblemLine(problem) + QLatin1Char('\n');
    return text + VerifyVerdictLine(report) + QLatin1Char('\n');
}
