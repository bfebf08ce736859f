// How a run into an earlier package ends once the new one is made: the earlier package goes
// only for a new one that is whole, and comes back byte for byte when the new one is damaged;
// a stop while it is deleted leaves a complete new package and the rest of the delete to the
// next run; a Global run whose archive took the place of the earlier one is done, stop or not.
#include "pack/FerroloDlg.h"

#include "common/FileSizeLimit.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "common/TreeSnapshot.h"
#include "pack/EarlierContent.h"
#include "support/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

const QString kStopDuringDiscard = QStringLiteral(
    "Stopped while the earlier package was deleted. The new package in %1 is complete; the next "
    "run into that folder deletes what is left of the earlier one.");

// What a run ended with: its outcome and the texts it showed, in order.
struct RunEnd {
    int outcome = -1;  // a RunOutcome; -1 when the run could not be made to happen
    QStringList texts;
};

class RunEndingTest : public ::testing::Test {
protected:
    // A source of two sites; Unit1's markup links a manual that lies outside the source.
    void WriteSource()
    {
        tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("guid-1"));
        tree.WriteSite(QStringLiteral("src/Unit2"), QStringLiteral("guid-2"));
        tree.WriteFile(QStringLiteral("src/Unit2/Scan/part.bin"), QByteArray(4000, 's'));
        const QString manual = tree.WriteFile(QStringLiteral("outside/manual.pdf"), "manual");
        tree.WriteFile(QStringLiteral("src/Unit1/markup.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mv:Markup xmlns:mv=\"urn:vantora:markup\">\n"
                       "  <mv:GUID>guid-1</mv:GUID>\n"
                       "  <mv:Mark><mv:Url>" + manual.toUtf8() + "</mv:Url></mv:Mark>\n"
                       "</mv:Markup>\n");
    }

    QString Out() const { return tree.Path(QStringLiteral("out")); }

    // One ordinary run from the source into out, with the checksum list when `checksums`.
    RunOutcome Pack(ScriptedHost& host, bool checksums = false)
    {
        CFerroloDlg run(host);
        host.sourceField = tree.Path(QStringLiteral("src"));
        host.packageField = Out();
        run.m_bRememberFolders = false;
        run.m_bWriteChecksums = checksums;
        run.OnPrepare();
        return run.m_runOutcome;
    }

    // The run, in a child process in which no file grows past `fileSizeLimit` when that is
    // not 0.
    RunEnd PackUnder(std::uint64_t fileSizeLimit, bool checksums)
    {
        const auto pack = [&] {
            ScriptedHost host;
            const RunOutcome outcome = Pack(host, checksums);
            return RunEnd{int(outcome), host.MessageTexts()};
        };
        if (fileSizeLimit == 0)
            return pack();
        const QString report = tree.Path(QStringLiteral("report.txt"));
        const int result = RunWithFileSizeLimit(fileSizeLimit, [&] {
            const RunEnd end = pack();
            QFile file(report);
            const QByteArray bytes =
                (QStringList{QString::number(end.outcome)} + end.texts).join(QChar(0x1e)).toUtf8();
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 12;
        });
        if (result != 0)
            return RunEnd{};
        QStringList parts = QString::fromUtf8(tree.ReadFile(QStringLiteral("report.txt"))).split(QChar(0x1e));
        QFile::remove(report);
        const int outcome = parts.takeFirst().toInt();
        return RunEnd{outcome, parts};
    }

    void PackEarlier()
    {
        ScriptedHost first;
        ASSERT_EQ(Pack(first), RunOutcome::Completed) << first.MessageTexts().join('|').toStdString();
    }

    // No stage of earlier content beside out.
    void ExpectNothingAside() const
    {
        for (const AsideStage stage : {AsideStage::Moving, AsideStage::Kept, AsideStage::Discarded})
            EXPECT_FALSE(QFileInfo::exists(AsideFolderOf(Out(), stage)));
    }

    TempTree tree;
};

// ---------------------------------------------------------------------------------------------
// The earlier package goes only for a whole new one.

struct EndingCase {
    const char* name;
    // Changes the source (or what it links to) after the earlier package was made.
    std::function<void(TempTree&)> arrange;
    bool checksums;
    std::uint64_t fileSizeLimit;  // 0: none
    // Whole: the run is done (with its error lines) and the new package replaces the earlier.
    bool whole;
    // The reason the message gives when it is not whole; the error line the log holds when it
    // is.
    std::function<QString(const TempTree&)> said;
};

class NewPackageWholeTest : public RunEndingTest,
                            public ::testing::WithParamInterface<EndingCase> {};

TEST_P(NewPackageWholeTest, EarlierPackageGoesOnlyForAWholeNewOne)
{
    const EndingCase& c = GetParam();
    WriteSource();
    PackEarlier();
    const TreeSnapshot earlier = SnapshotOf(Out());
    c.arrange(tree);

    const RunEnd end = PackUnder(c.fileSizeLimit, c.checksums);
    if (end.outcome == -1)
        GTEST_SKIP() << "no file-size limit here";

    ExpectNothingAside();
    if (c.whole) {
        // A file of the user's that is missing is the run's error line, nothing more.
        EXPECT_EQ(end.outcome, int(RunOutcome::Completed)) << end.texts.join('|').toStdString();
        EXPECT_NE(SnapshotOf(Out()), earlier);
        EXPECT_FALSE(HoldsUnfinishedPackageMarker(Out()));
        EXPECT_TRUE(tree.ReadFile(QStringLiteral("out/PackLog.txt")).contains(c.said(tree).toUtf8()));
        return;
    }
    EXPECT_EQ(end.outcome, int(RunOutcome::Stopped));
    EXPECT_EQ(SnapshotOf(Out()), earlier);
    ASSERT_FALSE(end.texts.isEmpty());
    EXPECT_EQ(end.texts.last(), QStringLiteral("The new package could not be completed.\n") + c.said(tree)
                                    + QStringLiteral("\nThe earlier package is back in ") + Out()
                                    + QStringLiteral(" as it was."));
    // No closing message tells of a package that is not there.
    EXPECT_TRUE(end.texts.filter(LoadResourceString(IDS_PACKAGE_GENERATED)).isEmpty());
    EXPECT_TRUE(end.texts.filter(LoadResourceString(IDS_PACKING_ERRORS)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, NewPackageWholeTest,
    ::testing::Values(
        EndingCase{"linked_file_not_found",
                   [](TempTree& tree) { QFile::remove(tree.Path(QStringLiteral("outside/manual.pdf"))); },
                   false, 0, true,
                   [](const TempTree& tree) {
                       return LoadResourceString(IDS_ERR_FIND_LINKED_FILE)
                              + tree.Path(QStringLiteral("outside/manual.pdf"));
                   }},
        EndingCase{"linked_file_larger_than_the_disk_takes",
                   [](TempTree& tree) {
                       tree.WriteFile(QStringLiteral("outside/manual.pdf"), QByteArray(512 * 1024, 'm'));
                   },
                   false, 256 * 1024, false,
                   [](const TempTree& tree) {
                       return QStringLiteral("Cannot write ")
                              + tree.Path(QStringLiteral("out/SharedData/manual.pdf"))
                              + QStringLiteral(": File too large");
                   }},
        EndingCase{"checksum_list_cannot_be_written",
                   [](TempTree& tree) {
                       tree.WriteFile(QStringLiteral("src/SHA256SUMS/note.txt"), "a folder by that name");
                   },
                   true, 0, false,
                   [](const TempTree& tree) {
                       return QStringLiteral("Cannot replace ") + tree.Path(QStringLiteral("out/SHA256SUMS"))
                              + QStringLiteral(": Is a directory");
                   }}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Without an earlier package to put back, a package that could not be completed is no package
// either: it goes, and the run says why, not "done with errors".
TEST_F(RunEndingTest, NewPackageThatCannotBeCompletedWithoutAnEarlierOneIsRemovedAndSaidSo)
{
    WriteSource();
    tree.WriteFile(QStringLiteral("outside/manual.pdf"), QByteArray(512 * 1024, 'm'));

    const RunEnd end = PackUnder(256 * 1024, false);
    if (end.outcome == -1)
        GTEST_SKIP() << "no file-size limit here";

    EXPECT_EQ(end.outcome, int(RunOutcome::Stopped));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
    ExpectNothingAside();
    ASSERT_FALSE(end.texts.isEmpty());
    EXPECT_EQ(end.texts.last(), QStringLiteral("The new package could not be completed.\nCannot write ")
                                    + tree.Path(QStringLiteral("out/SharedData/manual.pdf"))
                                    + QStringLiteral(": File too large"));
    EXPECT_TRUE(end.texts.filter(LoadResourceString(IDS_PACKING_ERRORS)).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// A stop while the earlier package is deleted, the new one complete.

TEST_F(RunEndingTest, StopDuringTheDeleteOfTheEarlierPackageKeepsTheNewOneAndLeavesTheRestToTheNextRun)
{
    WriteSource();
    PackEarlier();
    for (int i = 0; i < 300; ++i)
        tree.WriteFile(QStringLiteral("out/Unit2/Old/tile%1.jpg").arg(i), "old");
    ScriptedHost host;
    host.onReport = [&host](const WorkProgress& work) {
        if (work.phase == WorkPhase::Discarding)
            host.stopNow = true;
    };

    ASSERT_EQ(Pack(host), RunOutcome::Completed) << host.MessageTexts().join('|').toStdString();

    // The new package is whole: no marker, none of the earlier files.
    EXPECT_FALSE(HoldsUnfinishedPackageMarker(Out()));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit1/markup.xml")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/SharedData/manual.pdf")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Unit2/Old")));
    // The delete ended at once: most of the earlier package waits beside the folder.
    const QString discarded = AsideFolderOf(Out(), AsideStage::Discarded);
    EXPECT_GT(QDir(discarded + QStringLiteral("/Unit2/Old")).entryList(QDir::Files).size(), 250);
    // After the two emptying questions: what the stop left, then the closing message of a
    // package that was made.
    ASSERT_EQ(host.messages.size(), 4);
    EXPECT_EQ(host.messages.at(2).text, kStopDuringDiscard.arg(Out()));
    EXPECT_EQ(host.messages.at(2).caption, kCaptionWarning);
    EXPECT_TRUE(host.messages.at(3).closing);
    EXPECT_EQ(host.messages.at(3).text, LoadResourceString(IDS_PACKAGE_GENERATED) + QLatin1Char('"')
                                            + Out() + QLatin1Char('"'));

    // The next run into the folder finishes the delete.
    ScriptedHost next;
    EXPECT_EQ(Pack(next), RunOutcome::Completed);
    ExpectNothingAside();
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit1/markup.xml")));
}

// ---------------------------------------------------------------------------------------------
// A Global run stopped once its archive has taken the place of the earlier one.

// Asks to stop as soon as the archive at `archive` is no longer the earlier one (of
// `earlierSize` bytes).
class StopOnceArchivedHost : public ScriptedHost {
public:
    bool StopRequested() const override
    {
        return ScriptedHost::StopRequested() || QFileInfo(archive).size() != earlierSize;
    }
    QString archive;
    qint64 earlierSize = 0;
};

TEST_F(RunEndingTest, GlobalRunStoppedOnceItsArchiveReplacedTheEarlierOneIsDone)
{
    WriteSource();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    const QByteArray earlierArchive = "the earlier archive";
    const QString archive = tree.WriteFile(QStringLiteral("out/Archive/src.zpk"), earlierArchive);
    StopOnceArchivedHost host;
    host.archive = archive;
    host.earlierSize = earlierArchive.size();
    host.sourceField = tree.Path(QStringLiteral("src"));
    host.packageField = Out();
    CFerroloDlg run(host);
    run.m_bRememberFolders = false;

    run.OnPrepareGlobal();

    EXPECT_EQ(run.m_runOutcome, RunOutcome::Completed) << host.MessageTexts().join('|').toStdString();
    EXPECT_EQ(run.m_strResultPath, archive);
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("out/Archive/src.zpk")).startsWith("PK"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().closing);
    EXPECT_TRUE(host.messages.last().text.startsWith(LoadResourceString(IDS_PACKAGE_GENERATED)
                                                     + QLatin1Char('"') + archive + QLatin1Char('"')))
        << host.messages.last().text.toStdString();
    EXPECT_TRUE(host.MessageTexts().filter(QStringLiteral("Stopped")).isEmpty());
}

} // namespace
