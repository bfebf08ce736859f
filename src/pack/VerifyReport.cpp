/*
 * Appends problems to a report's list and counts them by severity, each count taken afresh from
 * the list, so it also holds when `problems` was changed directly.
 */
#include "pack/VerifyReport.h"

#include <algorithm>

namespace {

int CountOf(const VerifyReport& report, VerifySeverity severity)
{
    return int(std::count_if(report.problems.begin(), report.problems.end(),
                             [severity](const VerifyProblem& problem) {
                                 return problem.severity == severity;
                             }));
}

} // namespace

void VerifyReport::AddError(const QString& path, const QString& text)
{
    // The last field, `packLogLine`, starts empty; adding an error leaves `outcome` as it was.
    problems.push_back(VerifyProblem{VerifySeverity::Error, path, text, QString()});
}

void VerifyReport::AddWarning(const QString& path, const QString& text)
{
    problems.push_back(VerifyProblem{VerifySeverity::Warning, path, text, QString()});
}

int VerifyReport::ErrorCount() const
{
    return CountOf(*this, VerifySeverity::Error);
}

int VerifyReport::WarningCount() const
{
    return CountOf(*this, VerifySeverity::Warning);
}
