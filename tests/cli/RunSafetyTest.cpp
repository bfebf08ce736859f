// What the command-line program never destroys: swapped arguments under --yes, other sources'
// archives in a Global location, a package folder another run is filling, and what a stopped or
// killed run leaves behind. Runs in-process where that shows the fault, and as the real binary
// where signals and a second process are the point.
#include "cli/CommandLine.h"
#include "common/TempTree.h"
#include "common/TreeSnapshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Enough sites that a run is still busy when the test has seen it start.
constexpr int kBusySites = 400;

// Each test builds its sources and locations in its own temporary tree, takes snapshots, runs the
// program and compares the snapshots again. Run works in the test's process. StartBinary and
// AwaitEntry serve the tests that need a second process to stop, kill or run alongside.
class RunSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's data, settings and state folders are moved into the tree. Child processes
        // inherit these variables, so a binary started here and a later in-process Run share the
        // same folders, which the kill tests need.
        qputenv("XDG_DATA_HOME", m_tree.Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_tree.Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", m_tree.Path(QStringLiteral("state")).toUtf8());
    }

    // A source `name` with `sites` sites; with `siteMap` also what the Global command needs.
    QString WriteSource(const QString& name, int sites, bool siteMap = false)
    {
        // Units are numbered from 1, so a source of 400 sites ends with Unit400, the name later
        // tests look for. The guids repeat between sources, as both start at guid-1.
        for (int i = 1; i <= sites; ++i)
            m_tree.WriteSite(name + QStringLiteral("/Unit%1").arg(i), QStringLiteral("guid-%1").arg(i));
        m_tree.WriteFile(name + QStringLiteral("/readme.txt"), "about the data");
        if (siteMap) {
            m_tree.WriteFile(name + QStringLiteral("/SiteMap.htm"), "<html/>");
            m_tree.WriteFile(name + QStringLiteral("/SiteMap.png"), "png");
        }
        return m_tree.Path(name);
    }

    int Run(const QStringList& arguments)
    {
        // The messages are cleared so that a check sees the latest run's alone. m_output is not
        // cleared and gathers text over several runs; the one test that reads it runs the program
        // once.
        m_errors.clear();
        QString none;
        QTextStream input(&none);
        QTextStream output(&m_output);
        QTextStream errors(&m_errors);
        // The input is empty and the terminal state is the default one, so a question cannot be
        // answered here: without --yes it ends as "[y/N] n".
        return RunFerrolo(arguments, TerminalState{}, input, output, errors);
    }

    static void StartBinary(QProcess& process, const QStringList& arguments)
    {
        // The channels stay apart so that readAllStandardError gives the messages without the
        // result line.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(FERROLO_CLI_PATH), arguments);
        // Closing the child's input makes a read from it end at once instead of leaving the run
        // waiting for an answer.
        process.closeWriteChannel();
        // A failed ASSERT leaves this helper but not the test that called it. It also needs a
        // function returning void, which is why the process comes in by reference.
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits until `relative` exists in the tree while `process` runs.
    bool AwaitEntry(QProcess& process, const QString& relative) const
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_tree.Exists(relative)) {
            // Gives up when the process is no longer running or after 60 seconds, so a run that
            // never makes the entry fails the test instead of hanging it.
            if (process.state() != QProcess::Running || clock.elapsed() > 60000)
                return false;
            // Half a millisecond between looks keeps the delay short: the caller has to signal the
            // run while it is still at the awaited point.
            QThread::usleep(500);
        }
        // True says that the entry was there at this look; the run goes on meanwhile, so callers
        // act on it at once.
        return true;
    }

    TempTree m_tree;
    QString m_output;
    QString m_errors;
};

TEST_F(RunSafetyTest, HelpDocumentsForceAndTheShortYes)
{
    EXPECT_EQ(Run({QStringLiteral("--help")}), kExitPacked);
    EXPECT_TRUE(m_output.contains(QStringLiteral("--force")));
    EXPECT_TRUE(m_output.contains(QStringLiteral("-y, --yes")));
    // The statuses of a stopped run are 128 plus the signal number: 130 for SIGINT (2) and 143 for
    // SIGTERM (15).
    EXPECT_TRUE(m_output.contains(QStringLiteral("130/143")));
}

TEST_F(RunSafetyTest, YesDoesNotEmptySwappedArgumentsSourceWithoutForce)
{
    const QString source = WriteSource(QStringLiteral("Plant"), 2);
    const QString package = m_tree.Path(QStringLiteral("out"));
    ASSERT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    // A snapshot maps each relative path to the file's bytes, or to "<folder>", so a lost, added
    // or altered entry makes the comparison fail.
    const TreeSnapshot sourceBefore = SnapshotOf(source);
    const TreeSnapshot packageBefore = SnapshotOf(package);

    // The two folders swapped: the source would be emptied to take the package.
    EXPECT_EQ(Run({QStringLiteral("--yes"), package, source}), kExitRefused);
    // The folder named is the second argument of the swapped call, the one that would have been
    // emptied.
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Error: ") + source + QStringLiteral(" holds Vantora sites")))
        << m_errors.toStdString();
    EXPECT_TRUE(m_errors.contains(QStringLiteral("--force")));
    EXPECT_EQ(SnapshotOf(source), sourceBefore);
    EXPECT_EQ(SnapshotOf(package), packageBefore);

    // --force with --yes is the user's explicit word.
    EXPECT_EQ(Run({QStringLiteral("--yes"), QStringLiteral("--force"), package, source}), kExitPacked)
        << m_errors.toStdString();
    // In the forced run the old package is the input, so it has to come through unchanged even
    // though the old source is replaced.
    EXPECT_EQ(SnapshotOf(package), packageBefore);
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Plant/SharedData")));
}

TEST_F(RunSafetyTest, YesDoesNotEmptyAReceivedPackageGivenAsTheLocation)
{
    const QString source = WriteSource(QStringLiteral("Plant"), 2);
    const QString package = m_tree.Path(QStringLiteral("NewOut"));
    ASSERT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    // A package made elsewhere, as it arrives: SharedData and sites at its top, never recorded
    // here.
    const QString received = m_tree.Path(QStringLiteral("Repacked"));
    const TreeSnapshot made = SnapshotOf(package);
    // The package is rebuilt from its snapshot under another name. Folders have to be told apart
    // by their "<folder>" value, or they would be written as files with that text in them.
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        if (it.value() == "<folder>")
            m_tree.MakeFolder(QStringLiteral("Repacked/") + it.key());
        else
            m_tree.WriteFile(QStringLiteral("Repacked/") + it.key(), it.value());
    }
    const TreeSnapshot receivedBefore = SnapshotOf(received);
    // Makes sure that the copy has a package's shape; otherwise the refusal below could come from
    // something else.
    ASSERT_TRUE(receivedBefore.contains(QStringLiteral("SharedData")));

    // Swapped: the received package would be emptied to take a package of NewOut.
    EXPECT_EQ(Run({QStringLiteral("--yes"), package, received}), kExitRefused);
    EXPECT_TRUE(m_errors.contains(QStringLiteral("--force"))) << m_errors.toStdString();
    EXPECT_EQ(SnapshotOf(received), receivedBefore);
}

TEST_F(RunSafetyTest, YesRepacksIntoAnEarlierPackage)
{
    const QString source = WriteSource(QStringLiteral("Plant"), 2);
    // The source is compared at the end because repacking empties and refills the package folder,
    // and nothing of that may reach the source.
    const TreeSnapshot sourceBefore = SnapshotOf(source);
    const QString package = m_tree.Path(QStringLiteral("out"));

    ASSERT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    // A clean run leaves no pack log, and no marker either.
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));
    EXPECT_EQ(Run({QStringLiteral("-y"), source, package}), kExitPacked) << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit2/Vantora.xml")));
    EXPECT_EQ(SnapshotOf(source), sourceBefore);
}

TEST_F(RunSafetyTest, GlobalRunsOneAfterTheOtherLeaveOneArchivePerSource)
{
    // One site in A and two in B, so the two archives differ and a mix-up would show in the bytes
    // compared below.
    const QString a = WriteSource(QStringLiteral("A"), 1, true);
    const QString b = WriteSource(QStringLiteral("B"), 2, true);
    const QString location = m_tree.Path(QStringLiteral("loc"));
    m_tree.WriteFile(QStringLiteral("loc/notes.txt"), "the user's own");

    ASSERT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--yes"), a, location}), kExitPacked)
        << m_errors.toStdString();
    const TreeSnapshot aBefore = SnapshotOf(a);  // SWLocation.xml written by now
    const TreeSnapshot firstArchive = SnapshotOf(m_tree.Path(QStringLiteral("loc/Archive")));
    ASSERT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--yes"), b, location}), kExitPacked)
        << m_errors.toStdString();
    // The location already holds notes.txt and the first archive. Neither may make a Global run
    // treat it as a package folder that has to be emptied.
    EXPECT_FALSE(m_errors.contains(QStringLiteral("not empty"))) << m_errors.toStdString();

    QStringList archives = QDir(m_tree.Path(QStringLiteral("loc/Archive"))).entryList(QDir::Files);
    // Sorted so that the list comparison does not depend on the order in which the folder is read.
    archives.sort();
    EXPECT_EQ(archives, (QStringList{QStringLiteral("A.zpk"), QStringLiteral("B.zpk")}));
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("loc/Archive/A.zpk")), firstArchive.value(QStringLiteral("A.zpk")));
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("loc/notes.txt")), QByteArray("the user's own"));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/Package")));
    EXPECT_EQ(SnapshotOf(a), aBefore);
}

TEST_F(RunSafetyTest, ArchiveOfAnotherSourceOfTheSameNameIsReplacedOnlyWithYes)
{
    // Both source folders are called Plant, so both lead to loc/Archive/Plant.zpk although they
    // are different sources.
    const QString first = WriteSource(QStringLiteral("a/Plant"), 1, true);
    const QString second = WriteSource(QStringLiteral("b/Plant"), 2, true);
    const QString location = m_tree.Path(QStringLiteral("loc"));
    const QString archive = m_tree.Path(QStringLiteral("loc/Archive/Plant.zpk"));
    const QString question =
        archive + QStringLiteral(" already exists and was not made from this source folder. Do "
                                 "you want to replace it?");
    ASSERT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--yes"), first, location}), kExitPacked)
        << m_errors.toStdString();
    const QByteArray firstArchive = m_tree.ReadFile(QStringLiteral("loc/Archive/Plant.zpk"));
    const TreeSnapshot secondBefore = SnapshotOf(second);

    // No terminal to ask on and no --yes: refused before anything is written.
    EXPECT_EQ(Run({QStringLiteral("--global"), second, location}), kExitRefused);
    EXPECT_TRUE(m_errors.contains(question + QStringLiteral(" [y/N] n"))) << m_errors.toStdString();
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("loc/Archive/Plant.zpk")), firstArchive);
    // A Global run writes SWLocation.xml into its source, so an unchanged source shows that the
    // refusal came before that step too.
    EXPECT_EQ(SnapshotOf(second), secondBefore);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/Package")));

    EXPECT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--yes"), second, location}), kExitPacked)
        << m_errors.toStdString();
    // Under --yes the question is still printed, with the answer y behind it, so the messages
    // record what was replaced.
    EXPECT_TRUE(m_errors.contains(question + QStringLiteral(" [y/N] y"))) << m_errors.toStdString();
    EXPECT_NE(m_tree.ReadFile(QStringLiteral("loc/Archive/Plant.zpk")), firstArchive);

    // Its own archive again: no question, even without --yes.
    EXPECT_EQ(Run({QStringLiteral("--global"), second, location}), kExitPacked) << m_errors.toStdString();
    // The archive now counts as made from b/Plant, which is why the same command that was refused
    // above passes without a question.
    EXPECT_FALSE(m_errors.contains(question)) << m_errors.toStdString();
}

TEST_F(RunSafetyTest, TwoGlobalRunsAtOnceNeverBothReportSuccessWithAnArchiveMissing)
{
    // 200 sites each keep both runs busy long enough that they are likely to overlap.
    const QString a = WriteSource(QStringLiteral("A"), kBusySites / 2, true);
    const QString b = WriteSource(QStringLiteral("B"), kBusySites / 2, true);
    const QString location = m_tree.Path(QStringLiteral("loc"));
    QProcess first;
    QProcess second;
    StartBinary(first, {QStringLiteral("--global"), QStringLiteral("--yes"), a, location});
    StartBinary(second, {QStringLiteral("--global"), QStringLiteral("--yes"), b, location});
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));

    // Either the runs overlap and one is refused, or one ends before the other begins and both
    // succeed. The loop accepts both results but ties each exit status to its own archive: present
    // after success, absent after a refusal.
    const struct {
        QProcess* process;
        const char* archive;
    } runs[] = {{&first, "loc/Archive/A.zpk"}, {&second, "loc/Archive/B.zpk"}};
    int succeeded = 0;
    for (const auto& run : runs) {
        const QByteArray errors = run.process->readAllStandardError();
        if (run.process->exitCode() == kExitPacked) {
            ++succeeded;
            EXPECT_TRUE(m_tree.Exists(QString::fromUtf8(run.archive))) << run.archive;
        } else {
            EXPECT_EQ(run.process->exitCode(), kExitRefused) << errors.toStdString();
            EXPECT_TRUE(errors.contains(" is being packed by another run.")) << errors.toStdString();
            EXPECT_FALSE(m_tree.Exists(QString::fromUtf8(run.archive))) << run.archive;
        }
    }
    // Two runs refusing each other would satisfy the checks in the loop, so at least one success
    // is required as well.
    EXPECT_GE(succeeded, 1);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/Package")));
}

// One way of stopping a run: which mode it packs in, which signal it gets and which status it must
// exit with.
struct StopCase {
    const char* name;
    bool global;
    int signal;
    int exitStatus;
};

class StopSignalTest : public RunSafetyTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopSignalTest, StoppedRunRemovesItsUnfinishedPackageAndExitsWithTheSignal)
{
    const StopCase& c = GetParam();
    const QString source = WriteSource(QStringLiteral("Plant"), kBusySites, c.global);
    // Taken before the run starts, since a Global run adds a file to the source while it works.
    QMap<QString, QByteArray> sourceBefore = SnapshotOf(source);
    m_tree.WriteFile(QStringLiteral("loc/notes.txt"), "the user's own");
    // Ordinary: the package folder loc/pkg, under way once it is marked as ours. Global: the
    // location loc, under way once the staging folder is made.
    QProcess process;
    if (c.global)
        StartBinary(process, {QStringLiteral("--global"), QStringLiteral("--yes"), source,
                              m_tree.Path(QStringLiteral("loc"))});
    else
        StartBinary(process, {QStringLiteral("--yes"), source, m_tree.Path(QStringLiteral("loc/pkg"))});
    ASSERT_TRUE(AwaitEntry(process, c.global ? QStringLiteral("loc/Package/Plant")
                                             : QStringLiteral("loc/pkg/PackLog.txt")))
        << process.readAllStandardError().toStdString();
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals";
#else
    ::kill(pid_t(process.processId()), c.signal);
#endif
    ASSERT_TRUE(process.waitForFinished(60000));

    // A process that dies of a signal is reported as CrashExit. NormalExit therefore shows that
    // the run caught the signal, cleaned up and chose its own status.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exitStatus) << process.readAllStandardError().toStdString();
    // The run made loc/pkg itself, so the folder has to go and not just its contents. The location
    // loc was there before and keeps notes.txt.
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/pkg")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/Package")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("loc/Archive/Plant.zpk")));
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("loc/notes.txt")), QByteArray("the user's own"));
    QMap<QString, QByteArray> sourceAfter = SnapshotOf(source);
    // Removing a key that is not there does nothing, so this also holds when the run was stopped
    // before it wrote the file. An ordinary run gets no such allowance.
    if (c.global)
        sourceAfter.remove(QStringLiteral("SWLocation.xml"));  // written into the source by design
    EXPECT_EQ(sourceAfter, sourceBefore);
}

#ifdef _WIN32
constexpr int kTerminalClosed = 1;  // Windows has no SIGHUP; the test skips there
#else
constexpr int kTerminalClosed = SIGHUP;
#endif

// The expected statuses are 128 plus the signal: 2 gives 130, 15 gives 143 and SIGHUP, 1, gives
// 129. The last argument turns each case's name into the test's suffix, so a name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalTest,
    ::testing::Values(StopCase{"ordinary_ctrl_c", false, SIGINT, 130},
                      StopCase{"global_sigterm", true, SIGTERM, 143},
                      StopCase{"ordinary_terminal_closed", false, kTerminalClosed, 129}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(RunSafetyTest, KilledRunLeavesNothingThatStopsTheNextRunWithYes)
{
    const QString source = WriteSource(QStringLiteral("Plant"), kBusySites);
    const TreeSnapshot sourceBefore = SnapshotOf(source);
    const QString package = m_tree.Path(QStringLiteral("out"));
    QProcess process;
    StartBinary(process, {QStringLiteral("--yes"), source, package});
    // One site is written and most of the 400 are still to come, which leaves time for the kill to
    // land in the middle of the run.
    ASSERT_TRUE(AwaitEntry(process, QStringLiteral("out/Unit1/Vantora.xml")));
    // Unlike the signals above, this kill cannot be caught, so the run has no chance to clean up
    // and its half-made package stays.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_TRUE(m_tree.Exists(QStringLiteral("out/Unit1")));  // the unfinished package is there

    EXPECT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit400/Vantora.xml")));
    // The killed run's marker must not survive into the finished package, as a clean run leaves no
    // pack log.
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));
    EXPECT_EQ(SnapshotOf(source), sourceBefore);
}

// ---------------------------------------------------------------------------------------------
// A run killed while an earlier package is set aside, deleted or emptied: the next --yes run
// settles what it left and packs, without --force.

struct KillCase {
    const char* name;
    const char* awaited;  // the entry whose appearance is the point of the kill
    bool renameBlocked;   // a file of the aside folder's name: the folder is emptied instead
    bool earlierWholeAside;  // right after the kill, the earlier package lies whole beside
};

// Joins the tree and the run helpers with the case parameter, so each kill point starts from a
// fresh tree.
class KillIntoEarlierPackageTest : public RunSafetyTest,
                                   public ::testing::WithParamInterface<KillCase> {};

// Three runs follow one another: the first makes the earlier package, the second is killed while
// replacing it, and the third has to settle the remains and pack without --force.
TEST_P(KillIntoEarlierPackageTest, NextYesRunPacksAfterAKill)
{
    const KillCase& c = GetParam();
    const QString source = WriteSource(QStringLiteral("Plant"), kBusySites);
    const TreeSnapshot sourceBefore = SnapshotOf(source);
    const QString package = m_tree.Path(QStringLiteral("out"));
    ASSERT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    // Enough files that deleting them takes a while.
    for (int i = 0; i < 8000; ++i)
        m_tree.WriteFile(QStringLiteral("out/Bulk/f%1.bin").arg(i), "earlier");
    // Taken after the bulk files are added, so it describes the whole folder that the second run
    // sets aside.
    const TreeSnapshot earlier = SnapshotOf(package);
    if (c.renameBlocked)
        m_tree.WriteFile(QStringLiteral(".out.ferrolo-earlier"), "somebody's file");

    QProcess process;
    // The clean first run left no PackLog.txt, so when that file appears in out it comes from this
    // second run and marks the moment to kill.
    StartBinary(process, {QStringLiteral("--yes"), source, package});
    ASSERT_TRUE(AwaitEntry(process, QLatin1String(c.awaited)))
        << process.readAllStandardError().toStdString();
    process.kill();
    ASSERT_TRUE(process.waitForFinished(60000));
    // Checked again once the process is dead: had the run got past this point and removed the
    // entry, the case would not test what its name says.
    ASSERT_TRUE(m_tree.Exists(QLatin1String(c.awaited)));  // killed at that point
    if (c.earlierWholeAside) {
        EXPECT_EQ(SnapshotOf(m_tree.Path(QStringLiteral(".out.ferrolo-earlier"))), earlier);
    }

    EXPECT_EQ(Run({QStringLiteral("--yes"), source, package}), kExitPacked) << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit400/Vantora.xml")));
    // The bulk files belong to the earlier package alone; finding them here would mean that old
    // and new contents were mixed.
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Bulk")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));
    // The names used beside the package while it is replaced must all be free again, or each
    // interrupted run would leave hidden folders next to it.
    EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-discard")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-moving")));
    // With the rename blocked, the file at the aside name is somebody else's and must keep its
    // bytes. Otherwise that name was the program's own and has to be gone.
    if (c.renameBlocked)
        EXPECT_EQ(m_tree.ReadFile(QStringLiteral(".out.ferrolo-earlier")), QByteArray("somebody's file"));
    else
        EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-earlier")));
    EXPECT_EQ(SnapshotOf(source), sourceBefore);
}

// In the first case the earlier package lies whole under the aside name while the new one is made.
// In the second, its deletion has begun, so it is not compared. In the third, a file holds the
// aside name, so the package is emptied in place and there is no whole copy to compare.
INSTANTIATE_TEST_SUITE_P(
    Points, KillIntoEarlierPackageTest,
    ::testing::Values(KillCase{"while_the_new_package_is_made", "out/PackLog.txt", false, true},
                      KillCase{"while_the_earlier_package_is_deleted", ".out.ferrolo-discard", false, false},
                      KillCase{"while_emptying_without_a_rename", "out/PackLog.txt", true, false}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

} // namespace
