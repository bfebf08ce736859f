// What the window shows of a run without a window: the line under the bar for each phase and
// its amounts, when the time estimate appears, and how the bar moves between and inside the
// steps of an ordinary and a Global run.
#include "pack/RunProgress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr quint64 kKB = 1024;
constexpr quint64 kMB = 1024 * kKB;
constexpr quint64 kGB = 1024 * kMB;

WorkProgress Work(WorkPhase phase, quint64 done, quint64 total, bool inBytes = true,
                  const QString& subject = QString())
{
    WorkProgress work;
    work.phase = phase;
    work.subject = subject;
    work.done = done;
    work.total = total;
    work.inBytes = inBytes;
    return work;
}

struct TextRow {
    const char* name;
    bool global;
    WorkProgress work;
    const char* text;
};

class RunProgressText : public ::testing::TestWithParam<TextRow> {};

TEST_P(RunProgressText, NamesThePhaseAndItsAmounts)
{
    const TextRow& row = GetParam();
    CRunProgress progress(row.global);
    progress.Report(row.work, 0);
    EXPECT_EQ(progress.Text(0), QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, RunProgressText,
    ::testing::Values(
        TextRow{"CopyingASiteInGigabytes", false,
                Work(WorkPhase::Copying, 1229 * kMB, 4608 * kMB, true, "Unit3"),
                "Copying Unit3 — 1.2 of 4.5 GB"},
        TextRow{"ArchiveInTwoUnits", true, Work(WorkPhase::Archiving, 800 * kMB, 1946 * kMB),
                "Writing the archive — 800 MB of 1.9 GB"},
        TextRow{"EmptyingCountsFilesWithGroupedDigits", false,
                Work(WorkPhase::Emptying, 12000, 70000, false),
                "Deleting the previous package — 12,000 of 70,000 files"},
        TextRow{"MeasuringWithoutATotal", false,
                Work(WorkPhase::Measuring, 1234, 0, false, "Unit1"),
                "Measuring Unit1 — 1,234 files"},
        TextRow{"FewBytes", false, Work(WorkPhase::Copying, 500, 900),
                "Copying the data — 500 of 900 bytes"},
        TextRow{"KilobytesAndTerabytes", false, Work(WorkPhase::Copying, 12 * kKB, 3 * 1024 * kGB),
                "Copying the data — 12 KB of 3.0 TB"},
        TextRow{"OneFile", false, Work(WorkPhase::Gathering, 1, 1, false, "Unit2"),
                "Copying linked files of Unit2 — 1 of 1 file"},
        TextRow{"DeletingAfterAnOrdinaryRun", false, Work(WorkPhase::Deleting, 3, 10, false),
                "Deleting the unfinished package — 3 of 10 files"},
        TextRow{"DeletingTheGlobalStagingFolder", true, Work(WorkPhase::Deleting, 3, 10, false),
                "Deleting the temporary package folder — 3 of 10 files"}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return info.param.name; });

TEST(RunProgressEstimate, AppearsOnlyAfterAFewSecondsOfSteadyWork)
{
    CRunProgress progress;
    progress.Report(Work(WorkPhase::Copying, 0, 100 * kMB), 0);
    progress.Report(Work(WorkPhase::Copying, 20 * kMB, 100 * kMB), 2000);
    EXPECT_EQ(progress.Text(2000), QStringLiteral("Copying the data — 20 of 100 MB"));

    // 30 MB in 3 s: the other 70 MB take about 7 s.
    progress.Report(Work(WorkPhase::Copying, 30 * kMB, 100 * kMB), 3000);
    EXPECT_EQ(progress.Text(3000),
              QStringLiteral("Copying the data — 30 of 100 MB — about 7 s left"));
    EXPECT_EQ(progress.Text(5000),
              QStringLiteral("Copying the data — 30 of 100 MB — about 5 s left"));

    // Reports that stop coming make the guess worthless.
    EXPECT_EQ(progress.Text(6500), QStringLiteral("Copying the data — 30 of 100 MB"));

    // A new phase measures its own pace from its own start.
    progress.Report(Work(WorkPhase::Deleting, 1, 1000, false), 7000);
    progress.Report(Work(WorkPhase::Deleting, 500, 1000, false), 8000);
    EXPECT_EQ(progress.Text(8000), QStringLiteral("Deleting the unfinished package — 500 of 1,000 files"));
}

TEST(RunProgressEstimate, CountsMinutesAndHours)
{
    CRunProgress progress;
    progress.Report(Work(WorkPhase::Copying, 0, 1000 * kMB), 0);
    progress.Report(Work(WorkPhase::Copying, 1 * kMB, 1000 * kMB), 4000);
    EXPECT_EQ(progress.Text(4000),
              QStringLiteral("Copying the data — 1.0 MB of 1.0 GB — about 1 h 7 min left"));
    progress.Report(Work(WorkPhase::Copying, 100 * kMB, 1000 * kMB), 40000);
    EXPECT_EQ(progress.Text(40000),
              QStringLiteral("Copying the data — 100 MB of 1.0 GB — about 6 min left"));
}

TEST(RunProgressBar, FollowsTheStepsAndMovesInsideThemByTheWorkDone)
{
    CRunProgress progress;
    EXPECT_EQ(progress.Text(0), QStringLiteral("Looking at the folders"));

    // Emptying the package folder comes before the sites are counted.
    progress.Report(Work(WorkPhase::Emptying, 50, 100, false), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.0625);

    progress.SetRange(0, 400);
    progress.SetPosition(50);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.125);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Checking the free space"));

    progress.Report(Work(WorkPhase::Measuring, 5, 10, false), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.1875);
    progress.SetPosition(100);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.25);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Copying the data"));

    progress.Report(Work(WorkPhase::Copying, 1 * kGB, 4 * kGB), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.375);
    // The run's own steps inside the copy move it further; nothing moves it back.
    progress.SetPosition(200);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.5);
    progress.Report(Work(WorkPhase::Copying, 2 * kGB, 4 * kGB), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.5);
    progress.Report(Work(WorkPhase::Copying, 3 * kGB, 4 * kGB), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.625);

    progress.SetPosition(300);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.75);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Preparing the sites"));
    progress.SetPosition(400);
    EXPECT_DOUBLE_EQ(progress.Fill(), 1.0);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Writing the pack log"));
}

TEST(RunProgressBar, GivesTheGlobalArchiveAndItsCleanUpTheSecondHalf)
{
    CRunProgress progress(true);
    progress.SetRange(0, 200);
    progress.SetPosition(200);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.5);

    progress.Report(Work(WorkPhase::Archiving, 1 * kGB, 2 * kGB), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.725);
    progress.SetPosition(200);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.725);
    progress.Report(Work(WorkPhase::Archiving, 2 * kGB, 2 * kGB), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.95);

    progress.Report(Work(WorkPhase::Deleting, 500, 1000, false), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 0.975);
    progress.Report(Work(WorkPhase::Deleting, 1000, 1000, false), 0);
    EXPECT_DOUBLE_EQ(progress.Fill(), 1.0);
}

TEST(RunProgressBar, HoldsThePositionInsideTheRange)
{
    CRunProgress progress;
    progress.SetRange(0, 400);
    progress.SetPosition(450);
    EXPECT_EQ(progress.Position(), 400);
    progress.SetRange(0, 200);
    EXPECT_EQ(progress.Position(), 200);
    progress.SetPosition(-5);
    EXPECT_EQ(progress.Position(), 0);
}

TEST(RunProgressStop, SaysStoppingUntilTheUnfinishedPackageIsDeleted)
{
    CRunProgress progress(true);
    progress.Report(Work(WorkPhase::Copying, 1, 2), 0);
    progress.SetStopping();
    EXPECT_EQ(progress.Text(0), QStringLiteral("Stopping…"));
    progress.Report(Work(WorkPhase::Deleting, 1, 4, false), 0);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Deleting the unfinished package — 1 of 4 files"));
}

} // namespace
