// What the window shows of a run without a window: the line under the bar for each phase and
// its amounts (in the command line's units), when the time estimate appears, and how the bar
// moves between and inside the steps of an ordinary and a Global run.
#include "pack/RunProgress.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

constexpr quint64 kKB = 1024;
constexpr quint64 kMB = 1024 * kKB;
constexpr quint64 kGB = 1024 * kMB;

// A total of 0 stands for an amount that is not known, and the text then gives the count alone.
// With inBytes false the same two numbers count files.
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

// Each amount picks its own unit: 800 MB of 1946 MB reads as 800.0 MiB of 1.9 GiB (1946 / 1024 =
// 1.90). Plain bytes carry no decimal, larger units carry one. The noun follows the total, so 1 of
// 1 takes the singular, and a total of 0 drops the "of" part. Deleting has two texts, chosen by
// the flag given to the constructor.
INSTANTIATE_TEST_SUITE_P(
    Phases, RunProgressText,
    ::testing::Values(
        TextRow{"CopyingASiteInGigabytes", false,
                Work(WorkPhase::Copying, 1229 * kMB, 4608 * kMB, true, "Unit3"),
                "Copying Unit3 — 1.2 GiB of 4.5 GiB"},
        TextRow{"ArchiveInTwoUnits", true, Work(WorkPhase::Archiving, 800 * kMB, 1946 * kMB),
                "Writing the archive — 800.0 MiB of 1.9 GiB"},
        TextRow{"EmptyingCountsFilesWithGroupedDigits", false,
                Work(WorkPhase::Emptying, 12000, 70000, false),
                "Deleting the previous package — 12,000 of 70,000 files"},
        TextRow{"MeasuringWithoutATotal", false,
                Work(WorkPhase::Measuring, 1234, 0, false, "Unit1"),
                "Measuring Unit1 — 1,234 files"},
        TextRow{"FewBytes", false, Work(WorkPhase::Copying, 500, 900),
                "Copying the data — 500 B of 900 B"},
        TextRow{"KilobytesAndTerabytes", false, Work(WorkPhase::Copying, 12 * kKB, 3 * 1024 * kGB),
                "Copying the data — 12.0 KiB of 3.0 TiB"},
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
    // Two seconds of work are too few for an estimate, though the pace is the same 10 MB per
    // second that gives one a second later.
    EXPECT_EQ(progress.Text(2000), QStringLiteral("Copying the data — 20.0 MiB of 100.0 MiB"));

    // 30 MB in 3 s: the other 70 MB take about 7 s.
    progress.Report(Work(WorkPhase::Copying, 30 * kMB, 100 * kMB), 3000);
    EXPECT_EQ(progress.Text(3000),
              QStringLiteral("Copying the data — 30.0 MiB of 100.0 MiB — about 7 s left"));
    // Between reports the estimate counts down with the clock: 7 s at 3000 ms, less the 2 s gone
    // by, leaves 5 s without any new bytes.
    EXPECT_EQ(progress.Text(5000),
              QStringLiteral("Copying the data — 30.0 MiB of 100.0 MiB — about 5 s left"));

    // Reports that stop coming make the guess worthless.
    EXPECT_EQ(progress.Text(6500), QStringLiteral("Copying the data — 30.0 MiB of 100.0 MiB"));

    // A new phase measures its own pace from its own start.
    progress.Report(Work(WorkPhase::Deleting, 1, 1000, false), 7000);
    // The phase is only 1 s old at this report, under the time an estimate needs, even though the
    // run as a whole is 8 s old.
    progress.Report(Work(WorkPhase::Deleting, 500, 1000, false), 8000);
    EXPECT_EQ(progress.Text(8000), QStringLiteral("Deleting the unfinished package — 500 of 1,000 files"));
}

TEST(RunProgressEstimate, CountsMinutesAndHours)
{
    CRunProgress progress;
    progress.Report(Work(WorkPhase::Copying, 0, 1000 * kMB), 0);
    // 1 MB in 4 s leaves 999 MB at 4 s each, 3996 s or 66.6 min, which is rounded to 67 min and
    // written as 1 h 7 min.
    progress.Report(Work(WorkPhase::Copying, 1 * kMB, 1000 * kMB), 4000);
    EXPECT_EQ(progress.Text(4000),
              QStringLiteral("Copying the data — 1.0 MiB of 1000.0 MiB — about 1 h 7 min left"));
    // The pace is the average since the phase began: 100 MB in 40 s is 2.5 MB per second, so the
    // other 900 MB take 360 s. The total stays in MiB because 1000 is below 1024.
    progress.Report(Work(WorkPhase::Copying, 100 * kMB, 1000 * kMB), 40000);
    EXPECT_EQ(progress.Text(40000),
              QStringLiteral("Copying the data — 100.0 MiB of 1000.0 MiB — about 6 min left"));
}

TEST(RunProgressBar, WeighsEachStepByTheBytesItMovesAndLetsTheCopysBytesLead)
{
    CRunProgress progress;
    EXPECT_EQ(progress.Text(0), QStringLiteral("Looking at the folders"));

    // Emptying the package folder comes before the sites are counted.
    progress.Report(Work(WorkPhase::Emptying, 50, 100, false), 0);
    // Emptying holds the first 0.02 of the bar, so half of its files give 0.01, though no range is
    // set yet.
    EXPECT_NEAR(progress.Fill(), 0.01, 1e-9);

    // Two sites at 200 units each. The units are not spread evenly over the bar: 50 of 400 is 12.5
    // % of the range but gives only 0.02.
    progress.SetRange(0, 400);
    progress.SetPosition(50);
    EXPECT_NEAR(progress.Fill(), 0.02, 1e-9);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Checking the free space"));

    // Measuring fills the stretch from 0.02 to 0.06 that ends at position 100, so 5 of 10 stands
    // in its middle at 0.04.
    progress.Report(Work(WorkPhase::Measuring, 5, 10, false), 0);
    EXPECT_NEAR(progress.Fill(), 0.04, 1e-9);
    progress.SetPosition(100);
    EXPECT_NEAR(progress.Fill(), 0.06, 1e-9);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Copying the data"));

    // The copy moves every byte: it takes most of the bar, moved by its bytes alone.
    progress.Report(Work(WorkPhase::Copying, 1 * kGB, 4 * kGB), 0);
    // The copy owns 0.06 to 0.94, that is 0.88 of the bar: a quarter of the bytes gives 0.06 +
    // 0.22 = 0.28 and, further down, three quarters give 0.06 + 0.66 = 0.72.
    EXPECT_NEAR(progress.Fill(), 0.28, 1e-9);
    // The run's step after a small first site does not push the bar ahead of the bytes.
    progress.SetPosition(200);
    EXPECT_NEAR(progress.Fill(), 0.28, 1e-9);
    progress.Report(Work(WorkPhase::Copying, 3 * kGB, 4 * kGB), 0);
    EXPECT_NEAR(progress.Fill(), 0.72, 1e-9);

    progress.SetPosition(300);
    EXPECT_NEAR(progress.Fill(), 0.94, 1e-9);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Preparing the sites"));
    progress.SetPosition(400);
    EXPECT_NEAR(progress.Fill(), 1.0, 1e-9);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Writing the pack log"));
}

TEST(RunProgressBar, GivesTheGlobalArchiveNearlyAllOfTheBar)
{
    CRunProgress progress(true);
    progress.SetRange(0, 200);
    progress.SetPosition(150);
    EXPECT_NEAR(progress.Fill(), 0.06, 1e-9);
    progress.SetPosition(200);
    EXPECT_NEAR(progress.Fill(), 0.08, 1e-9);

    // The archive takes 0.08 to 0.96, so half of its bytes give 0.08 + 0.44 = 0.52.
    progress.Report(Work(WorkPhase::Archiving, 1 * kGB, 2 * kGB), 0);
    EXPECT_NEAR(progress.Fill(), 0.52, 1e-9);
    // Setting the end position again must not pull the bar back to the 0.08 it stood for before
    // the archive began.
    progress.SetPosition(200);
    EXPECT_NEAR(progress.Fill(), 0.52, 1e-9);
    progress.Report(Work(WorkPhase::Archiving, 2 * kGB, 2 * kGB), 0);
    EXPECT_NEAR(progress.Fill(), 0.96, 1e-9);

    progress.Report(Work(WorkPhase::Deleting, 500, 1000, false), 0);
    EXPECT_NEAR(progress.Fill(), 0.98, 1e-9);
    progress.Report(Work(WorkPhase::Deleting, 1000, 1000, false), 0);
    EXPECT_NEAR(progress.Fill(), 1.0, 1e-9);
}

// A whole run as the steps call it, two sites of very different sizes, with the work
// reported in hundredths: the bar never falls and never moves at once by more than the
// share of one step; what takes long moves it little by little.
struct RunRow {
    const char* name;
    bool global;
};

class RunProgressWholeRun : public ::testing::TestWithParam<RunRow> {};

TEST_P(RunProgressWholeRun, NeverFallsAndNeverJumpsFurtherThanOneStep)
{
    const bool global = GetParam().global;
    CRunProgress progress(global);
    QList<double> fills{progress.Fill()};
    const auto note = [&] { fills.append(progress.Fill()); };
    // Reports 0 to 100 hundredths of one phase and notes the bar after each. With known false the
    // total goes out as 0, as for an amount that cannot be told in advance. The between function
    // runs after each report and may move the position in the middle of the phase.
    const auto reportHundredths = [&](WorkPhase phase, quint64 total, bool known,
                                      const std::function<void(int)>& between) {
        for (int hundredth = 0; hundredth <= 100; ++hundredth) {
            progress.Report(Work(phase, total * quint64(hundredth) / 100, known ? total : 0), 0);
            note();
            if (between)
                between(hundredth);
        }
    };
    constexpr int kSites = 2;
    progress.SetRange(0, 200 * kSites);
    note();
    progress.SetPosition(25 * kSites);
    note();
    reportHundredths(WorkPhase::Measuring, 100, false, nullptr);
    progress.SetPosition(50 * kSites);
    note();
    // A small first site (5 % of the bytes), then a large one: one step each.
    reportHundredths(WorkPhase::Copying, 4 * kGB, !global, [&](int hundredth) {
        // With two sites the position goes from 100 to 200 after 5 % of the bytes and to 300 at
        // the end, so it runs far ahead of the bytes.
        if (hundredth == 5 || hundredth == 100) {
            progress.SetPosition(progress.Position() + 50 * kSites);
            note();
        }
    });
    progress.SetPosition(150 * kSites);
    note();
    for (int site = 0; site < kSites; ++site) {
        progress.SetPosition(progress.Position() + 50);
        note();
    }
    if (global) {
        reportHundredths(WorkPhase::Archiving, 4 * kGB, true, nullptr);
        reportHundredths(WorkPhase::Deleting, 1000, false, nullptr);
    }
    progress.SetPosition(200 * kSites);
    note();

    const double largestStep = CRunProgress::LargestStepShare(global);
    // The class names its own largest step, so the cap of 0.1 keeps the jump check below from
    // passing with a uselessly large one.
    EXPECT_LE(largestStep, 0.1);
    for (int i = 1; i < fills.size(); ++i) {
        EXPECT_GE(fills.at(i), fills.at(i - 1)) << "call " << i;
        EXPECT_LE(fills.at(i) - fills.at(i - 1), largestStep + 1e-9)
            << "call " << i << ": " << fills.at(i - 1) << " to " << fills.at(i);
    }
    // A Global run ends on a deletion without a total, so the test asks only for the 0.96 where
    // the archive's stretch ends.
    EXPECT_GE(fills.last(), 0.96 - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunProgressWholeRun,
                         ::testing::Values(RunRow{"Ordinary", false}, RunRow{"Global", true}),
                         [](const ::testing::TestParamInfo<RunRow>& info) {
                             return info.param.name;
                         });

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
    // Stopping hides the phase and its amounts until a Deleting report comes. That report then
    // speaks of the unfinished package although the run is Global; without the stop the same phase
    // names the temporary package folder.
    progress.SetStopping();
    EXPECT_EQ(progress.Text(0), QStringLiteral("Stopping…"));
    progress.Report(Work(WorkPhase::Deleting, 1, 4, false), 0);
    EXPECT_EQ(progress.Text(0), QStringLiteral("Deleting the unfinished package — 1 of 4 files"));
}

} // namespace
