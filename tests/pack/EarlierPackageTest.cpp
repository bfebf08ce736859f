// A run into a folder that holds an earlier package: stopped at any point, it leaves either the
// earlier package as it was or the new one complete, and what a killed run left is settled by
// the next run, which an unattended host may start without forcing.
#include "pack/PackFixture.h"

#include "common/TreeSnapshot.h"
#include "pack/EarlierContent.h"
#include "pack/PackageRecords.h"
#include "platform/FileIdentity.h"

#include <QDir>

#include <functional>

namespace {

// The unattended command line: without --force a folder that is not recognisably ours is
// never emptied.
class UnattendedHost : public ScriptedHost {
public:
    MessageAnswer AskToEmptyForeignSites(const QString& text, const QString& folder) override
    {
        Q_UNUSED(text);
        foreignFolders.append(folder);
        return force ? MessageAnswer::Yes : MessageAnswer::No;
    }
    QStringList foreignFolders;
    bool force = false;
};

// The free space a test's file system reports; unset: the real one.
using FreeSpace = std::function<quint64()>;

// A run whose file system reports the free space the test sets.
class SpaceDlg : public CFerroloDlg {
public:
    using CFerroloDlg::CFerroloDlg;
    FreeSpace available;

protected:
    bool AvailableBytesOn(const QString& disk, quint64& availableBytes) override
    {
        if (!available)
            return CFerroloDlg::AvailableBytesOn(disk, availableBytes);
        availableBytes = available();
        return true;
    }
};

const QStringList kStages{QStringLiteral(".out.ferrolo-moving"), QStringLiteral(".out.ferrolo-earlier"),
                          QStringLiteral(".out.ferrolo-discard")};

// The record a run into out from src writes before it changes the folder.
void StartRecordedRun(TempTree& t)
{
    ASSERT_TRUE(RecordRunStart(t.Path(QStringLiteral("out")), t.Path(QStringLiteral("src"))));
}

class EarlierPackageTest : public ::testing::Test {
protected:
    // A source of three sites with documents that the copy reports file by file.
    QString WriteSource()
    {
        for (int i = 1; i <= 3; ++i)
            tree.WriteSite(QStringLiteral("src/Unit%1").arg(i), QStringLiteral("guid-%1").arg(i));
        for (int i = 0; i < 12; ++i)
            tree.WriteFile(QStringLiteral("src/Unit1/Scan/part%1.bin").arg(i), QByteArray(100 + i, 'x'));
        return tree.Path(QStringLiteral("src"));
    }

    // One whole run from the source into out, on an unattended host; `available` fakes
    // the free space, `stopAfter` stops after so many reports.
    RunOutcome Pack(UnattendedHost& host, const FreeSpace& available = {}, int stopAfter = -1)
    {
        SpaceDlg run(host);
        run.available = available;
        host.sourceField = tree.Path(source);
        host.packageField = tree.Path(QStringLiteral("out"));
        host.stopAfterReports = stopAfter;
        run.m_bRememberFolders = false;
        run.OnPrepare();
        return run.m_runOutcome;
    }

    // Makes the earlier package with a first, clean run.
    void PackEarlier()
    {
        UnattendedHost first;
        ASSERT_EQ(Pack(first), RunOutcome::Completed);
    }

    // No stage of earlier content is left beside the package folder.
    void ExpectNothingAside() const
    {
        for (const QString& stage : kStages)
            EXPECT_FALSE(tree.Exists(stage)) << stage.toStdString();
    }

    // The files of out, the run's marker not counted.
    int EarlierFilesLeft() const
    {
        TreeSnapshot left = SnapshotOf(tree.Path(QStringLiteral("out")));
        if (HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))))
            left.remove(QStringLiteral("PackLog.txt"));
        int files = 0;
        for (const QByteArray& content : left)
            files += content != "<folder>" ? 1 : 0;
        return files;
    }

    // The next unattended run makes a complete package without being forced.
    void ExpectNextRunPacks()
    {
        UnattendedHost next;
        EXPECT_EQ(Pack(next), RunOutcome::Completed) << next.MessageTexts().join('|').toStdString();
        EXPECT_TRUE(next.foreignFolders.isEmpty());
        EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit3/Vantora.xml")));
        EXPECT_FALSE(HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))));
        ExpectNothingAside();
    }

    TempTree tree;
    QString source = QStringLiteral("src");
};

// ---------------------------------------------------------------------------------------------
// A stop at every report of a run into an earlier package.

struct RoomCase {
    const char* name;
    bool roomForBoth;
};

class StopIntoEarlierPackageTest : public EarlierPackageTest,
                                   public ::testing::WithParamInterface<RoomCase> {};

TEST_P(StopIntoEarlierPackageTest, EveryStopLeavesTheEarlierPackageOrTheNewOne)
{
    WriteSource();
    PackEarlier();
    // Without room for both, the data set fits only once the earlier package is gone.
    const FreeSpace noRoomForBoth = [this] {
        const bool kept = tree.Exists(kStages[1]) || tree.Exists(kStages[2]);
        return kept ? quint64(100) : quint64(1) << 40;
    };
    const FreeSpace available = GetParam().roomForBoth ? FreeSpace() : noRoomForBoth;
    bool completed = false;
    bool earlierDeleteLeft = false;
    int deletesLeft = 0;
    for (int stopAfter = 0; stopAfter < 400 && (!completed || earlierDeleteLeft); ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        const TreeSnapshot before = SnapshotOf(tree.Path(QStringLiteral("out")));
        UnattendedHost host;
        const RunOutcome outcome = Pack(host, available, stopAfter);
        completed = outcome == RunOutcome::Completed;
        // Stopped once the new package was complete: the rest of the earlier one waits beside
        // it for the next run, and the run says so.
        earlierDeleteLeft = completed && tree.Exists(kStages[2]);
        if (earlierDeleteLeft) {
            ++deletesLeft;
            EXPECT_FALSE(tree.Exists(kStages[0]));
            EXPECT_FALSE(tree.Exists(kStages[1]));
            EXPECT_EQ(host.MessageTexts().filter(QStringLiteral("Stopped while the earlier package was deleted. The new package in ")
                                                 + tree.Path(QStringLiteral("out")) + QStringLiteral(" is complete")).size(),
                      1);
        } else {
            ExpectNothingAside();
        }
        const QStringList partly =
            host.MessageTexts().filter(QStringLiteral("The earlier package was partly deleted"));
        if (completed) {
            EXPECT_FALSE(HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))));
            EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit3/Vantora.xml")));
        } else if (!partly.isEmpty()) {
            // Only where there was no room, and it says what is left: still ours for --yes.
            EXPECT_FALSE(GetParam().roomForBoth);
            EXPECT_EQ(partly, QStringList{LoadResourceString(IDS_EARLIER_PARTLY_DELETED).arg(EarlierFilesLeft())});
            EXPECT_TRUE(HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))));
        } else if (!GetParam().roomForBoth && !tree.Exists(QStringLiteral("out"))) {
            // Stopped once the earlier package was wholly deleted, as agreed: the unfinished
            // new one went with the folder, as it does into an empty folder.
        } else {
            EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), before);
        }
        EXPECT_TRUE(host.foreignFolders.isEmpty());
        if (!completed || earlierDeleteLeft)
            ExpectNextRunPacks();
    }
    EXPECT_TRUE(completed);
    // With room for both the earlier package is deleted only after the new one is complete.
    EXPECT_EQ(deletesLeft > 0, GetParam().roomForBoth);
}

INSTANTIATE_TEST_SUITE_P(
    Space, StopIntoEarlierPackageTest,
    ::testing::Values(RoomCase{"room_for_both", true}, RoomCase{"no_room_for_both", false}),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

TEST_F(EarlierPackageTest, NoRoomEvenWithoutTheEarlierPackageRefusesAndKeepsIt)
{
    WriteSource();
    PackEarlier();
    tree.WriteFile(QStringLiteral("src/Unit2/Scan/large.bin"), QByteArray(1 << 16, 'y'));
    const TreeSnapshot before = SnapshotOf(tree.Path(QStringLiteral("out")));
    UnattendedHost host;

    EXPECT_EQ(Pack(host, [] { return quint64(1000); }), RunOutcome::Stopped);

    EXPECT_EQ(host.MessageTexts().last(), LoadResourceString(IDS_NOT_ENOUGH_SPACE));
    EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), before);
    ExpectNothingAside();
}

TEST_F(EarlierPackageTest, EarlierContentIsKeptBesideTheFolderUntilTheNewPackageIsComplete)
{
    WriteSource();
    PackEarlier();
    const TreeSnapshot before = SnapshotOf(tree.Path(QStringLiteral("out")));
    UnattendedHost host;
    TreeSnapshot asideDuringCopy;
    QStringList outDuringCopy;
    host.onReport = [&](const WorkProgress& work) {
        if (work.phase == WorkPhase::Copying && asideDuringCopy.isEmpty()) {
            asideDuringCopy = SnapshotOf(tree.Path(kStages[1]));
            outDuringCopy = QDir(tree.Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        }
    };

    ASSERT_EQ(Pack(host), RunOutcome::Completed);

    // Renamed whole, beside the package, never inside it.
    EXPECT_EQ(asideDuringCopy, before);
    EXPECT_TRUE(outDuringCopy.filter(QStringLiteral("ferrolo")).isEmpty());
    ExpectNothingAside();
}

TEST_F(EarlierPackageTest, TheRunsRecordNamesTheAsideFolderOnlyWhileItIsThere)
{
    WriteSource();
    PackEarlier();
    const QString out = tree.Path(QStringLiteral("out"));
    UnattendedHost host;
    std::optional<RunRecord> duringCopy;
    FileIdentity packageDuringCopy;
    FileIdentity asideDuringCopy;
    host.onReport = [&](const WorkProgress& work) {
        if (work.phase == WorkPhase::Copying && !duringCopy) {
            duringCopy = RecordedRunOf(out);
            packageDuringCopy = IdentityOf(out);
            asideDuringCopy = IdentityOf(tree.Path(kStages[1]));
        }
    };

    ASSERT_EQ(Pack(host), RunOutcome::Completed);

    ASSERT_TRUE(duringCopy.has_value());
    EXPECT_EQ(duringCopy->packageIdentity, packageDuringCopy);
    EXPECT_EQ(duringCopy->source, tree.Path(source));
    EXPECT_EQ(duringCopy->aside, RecordedAside::Kept);
    EXPECT_EQ(duringCopy->asideIdentity, asideDuringCopy);
    // The package complete and recorded, the run's own record is gone.
    EXPECT_FALSE(RecordedRunOf(out).has_value());
    EXPECT_TRUE(IsRecordedPackage(out, tree.Path(source)));
}

TEST_F(EarlierPackageTest, DeletedEarlierContentIsNamedByTheRecordNoLonger)
{
    WriteSource();
    PackEarlier();
    const QString out = tree.Path(QStringLiteral("out"));
    StartRecordedRun(tree);
    ASSERT_TRUE(MoveEarlierContentAside(out));

    ASSERT_TRUE(DiscardEarlierContent(out));

    // A folder made later at that name, even with the number the deleted one had, is no
    // leftover of this run: the run's record is gone (the package's own record speaks for
    // the folder) or names no aside folder.
    const std::optional<RunRecord> after = RecordedRunOf(out);
    if (after) {
        EXPECT_EQ(after->aside, RecordedAside::None);
        EXPECT_FALSE(after->asideIdentity.known);
    }
    EXPECT_TRUE(IsRecordedPackage(out, tree.Path(source)));
}

// ---------------------------------------------------------------------------------------------
// What a run killed with earlier content aside leaves, settled by the next run.

struct KilledCase {
    const char* name;
    // Brings out and the folders beside it into the state the killed run left.
    std::function<void(TempTree&)> kill;
    EarlierLeftover settled;
    bool earlierBack;  // the earlier package is what out holds afterwards
};

class KilledRunTest : public EarlierPackageTest, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(KilledRunTest, NextRunSettlesWhatTheKilledRunLeft)
{
    const KilledCase& c = GetParam();
    WriteSource();
    PackEarlier();
    const TreeSnapshot earlier = SnapshotOf(tree.Path(QStringLiteral("out")));
    c.kill(tree);
    const TreeSnapshot killedState = SnapshotOf(tree.Path(QStringLiteral("out")));

    EXPECT_EQ(SettleEarlierLeftover(tree.Path(QStringLiteral("out"))), c.settled);

    ExpectNothingAside();
    EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), c.earlierBack ? earlier : killedState);
    ExpectNextRunPacks();
}

// The half-made new package of a killed run: one site and the marker.
void WriteUnfinishedPackage(TempTree& t)
{
    t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("new-guid"));
    ScriptedHost host;
    CFerroloDlg run(host);
    run.m_strPackageFolder = t.Path(QStringLiteral("out"));
    ASSERT_TRUE(run.MarkPackageFolder());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, KilledRunTest,
    ::testing::Values(
        KilledCase{"killed_right_after_making_the_aside_folder",
                   [](TempTree& t) {
                       // Recorded before it was made, and nothing in it yet.
                       StartRecordedRun(t);
                       ASSERT_TRUE(RecordRunAside(t.Path(QStringLiteral("out")), RecordedAside::Moving));
                       t.MakeFolder(QStringLiteral(".out.ferrolo-moving"));
                   },
                   EarlierLeftover::PutBack, true},
        KilledCase{"killed_while_setting_aside",
                   [](TempTree& t) {
                       // Two entries renamed, the rest still in place.
                       StartRecordedRun(t);
                       t.MakeFolder(QStringLiteral(".out.ferrolo-moving"));
                       ASSERT_TRUE(RecordRunAside(t.Path(QStringLiteral("out")), RecordedAside::Moving,
                                                  IdentityOf(t.Path(QStringLiteral(".out.ferrolo-moving")))));
                       for (const char* name : {"Unit1", "SharedData"})
                           ASSERT_TRUE(QDir().rename(t.Path(QStringLiteral("out/") + QLatin1String(name)),
                                                     t.Path(QStringLiteral(".out.ferrolo-moving/") + QLatin1String(name))));
                   },
                   EarlierLeftover::PutBack, true},
        KilledCase{"killed_while_making_the_new_package",
                   [](TempTree& t) {
                       StartRecordedRun(t);
                       ASSERT_TRUE(MoveEarlierContentAside(t.Path(QStringLiteral("out"))));
                       WriteUnfinishedPackage(t);
                   },
                   EarlierLeftover::PutBack, true},
        KilledCase{"killed_while_putting_the_earlier_package_back",
                   [](TempTree& t) {
                       // The new content gone, one entry back already.
                       StartRecordedRun(t);
                       ASSERT_TRUE(MoveEarlierContentAside(t.Path(QStringLiteral("out"))));
                       ASSERT_TRUE(QDir().rename(t.Path(QStringLiteral(".out.ferrolo-earlier")),
                                                 t.Path(QStringLiteral(".out.ferrolo-moving"))));
                       ASSERT_TRUE(QDir().rename(t.Path(QStringLiteral(".out.ferrolo-moving/Unit2")),
                                                 t.Path(QStringLiteral("out/Unit2"))));
                   },
                   EarlierLeftover::PutBack, true},
        KilledCase{"killed_while_deleting_the_earlier_package",
                   [](TempTree& t) {
                       StartRecordedRun(t);
                       ASSERT_TRUE(MoveEarlierContentAside(t.Path(QStringLiteral("out"))));
                       WriteUnfinishedPackage(t);
                       ASSERT_TRUE(QDir().rename(t.Path(QStringLiteral(".out.ferrolo-earlier")),
                                                 t.Path(QStringLiteral(".out.ferrolo-discard"))));
                       ASSERT_TRUE(QDir(t.Path(QStringLiteral(".out.ferrolo-discard/Unit1"))).removeRecursively());
                   },
                   EarlierLeftover::Deleted, false},
        KilledCase{"nothing_left", [](TempTree&) {}, EarlierLeftover::None, true}),
    [](const ::testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A folder of an aside name that no record of this user accounts for: never moved or deleted.

struct StrayCase {
    const char* name;
    // Puts the stray folder beside out (a complete earlier package of this user's).
    std::function<void(TempTree&)> place;
    const char* stray;
};

class StrayAsideFolderTest : public EarlierPackageTest,
                             public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayAsideFolderTest, IsNamedAndNeverMovedOrDeleted)
{
    const StrayCase& c = GetParam();
    WriteSource();
    PackEarlier();
    c.place(tree);
    const QString stray = tree.Path(QLatin1String(c.stray));
    const QString question = LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN).arg(stray);
    const TreeSnapshot before = SnapshotOf(tree.Path());
    const TreeSnapshot strayBefore = SnapshotOf(stray);
    ASSERT_FALSE(strayBefore.isEmpty());

    // Refused at the question: nothing anywhere has changed.
    UnattendedHost refusing;
    refusing.answers = {MessageAnswer::No};
    EXPECT_EQ(Pack(refusing), RunOutcome::Refused);
    EXPECT_EQ(refusing.MessageTexts(), QStringList{question});
    EXPECT_EQ(SnapshotOf(tree.Path()), before);

    // Gone on beside it: the new package is made, the stray folder is as it was.
    UnattendedHost going;
    EXPECT_EQ(Pack(going), RunOutcome::Completed) << going.MessageTexts().join('|').toStdString();
    EXPECT_EQ(going.MessageTexts().value(0), question);
    EXPECT_EQ(SnapshotOf(stray), strayBefore);
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit3/Vantora.xml")));
    EXPECT_FALSE(HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))));
}

// A package as another run left it, somewhere else: a site and the marker.
void WriteCopiedPackage(TempTree& t, const QString& folder)
{
    t.WriteSite(folder + QStringLiteral("/UnitX"), QStringLiteral("guid-x"));
    t.WriteFile(folder + QStringLiteral("/Docs/only-copy.pdf"), "the only copy");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StrayAsideFolderTest,
    ::testing::Values(
        StrayCase{"copied_tree_with_a_kept_stage",
                  [](TempTree& t) { WriteCopiedPackage(t, QStringLiteral(".out.ferrolo-earlier")); },
                  ".out.ferrolo-earlier"},
        StrayCase{"users_own_folder_of_the_moving_name",
                  [](TempTree& t) { t.WriteFile(QStringLiteral(".out.ferrolo-moving/notes.txt"), "mine"); },
                  ".out.ferrolo-moving"},
        StrayCase{"copied_tree_with_a_discard_stage",
                  [](TempTree& t) { WriteCopiedPackage(t, QStringLiteral(".out.ferrolo-discard")); },
                  ".out.ferrolo-discard"},
        // The record names an aside folder, but this one was made in its place.
        StrayCase{"another_folder_than_the_recorded_one",
                  [](TempTree& t) {
                      const QString out = t.Path(QStringLiteral("out"));
                      ASSERT_TRUE(RecordRunStart(out, t.Path(QStringLiteral("src"))));
                      const QString recorded = t.MakeFolder(QStringLiteral("recorded"));
                      ASSERT_TRUE(RecordRunAside(out, RecordedAside::Kept, IdentityOf(recorded)));
                      WriteCopiedPackage(t, QStringLiteral(".out.ferrolo-earlier"));
                  },
                  ".out.ferrolo-earlier"},
        // The record's aside folder, beside a package folder made anew since.
        StrayCase{"recorded_beside_another_package_folder",
                  [](TempTree& t) {
                      const QString out = t.Path(QStringLiteral("out"));
                      ASSERT_TRUE(RecordRunStart(out, t.Path(QStringLiteral("src"))));
                      WriteCopiedPackage(t, QStringLiteral(".out.ferrolo-earlier"));
                      ASSERT_TRUE(RecordRunAside(out, RecordedAside::Kept,
                                                 IdentityOf(t.Path(QStringLiteral(".out.ferrolo-earlier")))));
                      ASSERT_TRUE(QDir().rename(out, t.Path(QStringLiteral("old"))));
                      WriteCopiedPackage(t, QStringLiteral("out"));
                      ASSERT_TRUE(RecordMadePackage(out, t.Path(QStringLiteral("src"))));
                  },
                  ".out.ferrolo-earlier"}),
    [](const ::testing::TestParamInfo<StrayCase>& info) { return std::string(info.param.name); });

TEST_F(EarlierPackageTest, StrayBesideAMissingPackageFolderIsAskedAboutBeforeTheFolderIsMade)
{
    WriteSource();
    WriteCopiedPackage(tree, QStringLiteral(".out.ferrolo-earlier"));
    const TreeSnapshot before = SnapshotOf(tree.Path());
    UnattendedHost host;
    host.answers = {MessageAnswer::No};

    EXPECT_EQ(Pack(host), RunOutcome::Refused);

    EXPECT_EQ(SnapshotOf(tree.Path()), before);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
}

// ---------------------------------------------------------------------------------------------
// A record that no longer speaks of anything beside the folder.

struct StaleCase {
    const char* name;
    RecordedAside aside;
    bool kept;  // the record stays (as the record of the run's own package in the folder)
};

class StaleRunRecordTest : public EarlierPackageTest,
                           public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleRunRecordTest, AsideFolderGoneDropsOrKeepsTheRecordQuietly)
{
    WriteSource();
    PackEarlier();
    const QString out = tree.Path(QStringLiteral("out"));
    const QString gone = tree.MakeFolder(QStringLiteral("gone"));
    StartRecordedRun(tree);
    ASSERT_TRUE(RecordRunAside(out, GetParam().aside, IdentityOf(gone)));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    const TreeSnapshot before = SnapshotOf(tree.Path());

    EXPECT_EQ(SettleEarlierLeftover(out), EarlierLeftover::None);

    EXPECT_EQ(SnapshotOf(tree.Path()), before);
    const std::optional<RunRecord> record = RecordedRunOf(out);
    EXPECT_EQ(record.has_value(), GetParam().kept);
    if (record) {
        EXPECT_EQ(record->aside, RecordedAside::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, StaleRunRecordTest,
    ::testing::Values(
        // The content went back, or never left: the folder is what it was before that run.
        StaleCase{"being_moved", RecordedAside::Moving, false},
        // Deleted as agreed: the folder holds that run's package.
        StaleCase{"kept_aside", RecordedAside::Kept, true}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST_F(EarlierPackageTest, PutBackEarlierPackageIsNoLongerTheRunsOwn)
{
    WriteSource();
    // Somebody's sites, emptied by a run of this source after all three questions, which then
    // stopped: they go back, and they are not this source's package after that.
    tree.WriteSite(QStringLiteral("out/Theirs"), QStringLiteral("guid-theirs"));
    const TreeSnapshot theirs = SnapshotOf(tree.Path(QStringLiteral("out")));
    UnattendedHost stopped;
    stopped.force = true;
    EXPECT_EQ(Pack(stopped, {}, 2), RunOutcome::Cancelled);
    ASSERT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), theirs);

    UnattendedHost next;
    EXPECT_EQ(Pack(next), RunOutcome::Refused);
    EXPECT_EQ(next.foreignFolders, QStringList{tree.Path(QStringLiteral("out"))});
    EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), theirs);
}

// ---------------------------------------------------------------------------------------------
// No rename beside the folder: emptied first, marked first.

TEST_F(EarlierPackageTest, WithoutARenameTheFolderIsMarkedBeforeItIsEmptiedAndAStopSaysWhatIsLeft)
{
    WriteSource();
    PackEarlier();
    // Something of the aside folder's name that is no folder of ours.
    tree.WriteFile(kStages[1], "somebody's file");
    for (int i = 0; i < 20; ++i)
        tree.WriteFile(QStringLiteral("out/Bulk/f%1.bin").arg(i), "earlier package");
    UnattendedHost host;
    bool markedWhileEmptying = true;
    host.onReport = [&](const WorkProgress& work) {
        if (work.phase == WorkPhase::Emptying)
            markedWhileEmptying = markedWhileEmptying
                                  && HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out")));
    };

    EXPECT_EQ(Pack(host, {}, 5), RunOutcome::Cancelled);

    EXPECT_TRUE(markedWhileEmptying);
    EXPECT_TRUE(HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out"))));
    const int left = EarlierFilesLeft();
    EXPECT_GT(left, 0);
    EXPECT_EQ(host.MessageTexts().filter(QStringLiteral("partly deleted")),
              QStringList{LoadResourceString(IDS_EARLIER_PARTLY_DELETED).arg(left)});
    EXPECT_EQ(tree.ReadFile(kStages[1]), QByteArray("somebody's file"));

    UnattendedHost next;
    EXPECT_EQ(Pack(next), RunOutcome::Completed);
    EXPECT_TRUE(next.foreignFolders.isEmpty());
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Bulk")));
    EXPECT_EQ(tree.ReadFile(kStages[1]), QByteArray("somebody's file"));
}

// ---------------------------------------------------------------------------------------------
// Which folders an unattended run empties without being forced.

TEST_F(EarlierPackageTest, OnlyAFolderRecordedForTheSameSourceOrMarkedIsOurs)
{
    WriteSource();
    PackEarlier();
    const TreeSnapshot ours = SnapshotOf(tree.Path(QStringLiteral("out")));

    // Ours, but packed from another source folder.
    tree.WriteSite(QStringLiteral("other/Unit1"), QStringLiteral("guid-other"));
    source = QStringLiteral("other");
    UnattendedHost other;
    EXPECT_EQ(Pack(other), RunOutcome::Refused);
    EXPECT_EQ(other.foreignFolders, QStringList{tree.Path(QStringLiteral("out"))});
    EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), ours);

    // A received copy of a package in the place of ours: the same path, another folder.
    // (Ours is removed only after the copy is made, so that the copy cannot get its number.)
    source = QStringLiteral("src");
    QDir().rename(tree.Path(QStringLiteral("out")), tree.Path(QStringLiteral("ours")));
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        if (it.value() == "<folder>")
            tree.MakeFolder(QStringLiteral("out/") + it.key());
        else
            tree.WriteFile(QStringLiteral("out/") + it.key(), it.value());
    }
    ASSERT_TRUE(QDir(tree.Path(QStringLiteral("ours"))).removeRecursively());
    UnattendedHost received;
    EXPECT_EQ(Pack(received), RunOutcome::Refused);
    EXPECT_EQ(received.foreignFolders, QStringList{tree.Path(QStringLiteral("out"))});
    EXPECT_EQ(SnapshotOf(tree.Path(QStringLiteral("out"))), ours);
}

} // namespace
