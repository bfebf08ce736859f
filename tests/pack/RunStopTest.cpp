// A stop asked in the middle of a long step ends the run at once and leaves no package; a
// system that gives no thread still gets its package, made on the calling thread.
#include "pack/PackFixture.h"

#include "support/WorkerThread.h"

#include <QDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class RunStopTest : public PackTest {
protected:
    // One site whose markup links `count` files of the source's Docs folder.
    QString WriteSourceWithLinks(int count)
    {
        const QString source = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
        QByteArray marks;
        for (int i = 0; i < count; ++i) {
            const QString doc = tree.WriteFile(QStringLiteral("src/Docs/doc%1.txt").arg(i), "doc");
            marks += "  <mv:Mark><mv:Url>" + doc.toUtf8() + "</mv:Url></mv:Mark>\n";
        }
        tree.WriteFile(QStringLiteral("src/Unit1/markup.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mv:Markup xmlns:mv=\"urn:vantora:markup\">\n"
                       "  <mv:GUID>guid-Unit1</mv:GUID>\n" + marks + "</mv:Markup>\n");
        return source;
    }

    // A Global source of a few sites with `megabytes` of tiles that the archive takes.
    QString WriteGlobalSource(int megabytes)
    {
        const QString source = WriteSource(
            QStringLiteral("src"), {QStringLiteral("Unit1"), QStringLiteral("Unit2")});
        tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
        tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((unsigned(i) * 7919u) >> 5);  // deflate has work to do
        for (int i = 0; i < megabytes; ++i)
            tree.WriteFile(QStringLiteral("src/Unit%1/Scan/part%2.bin").arg(1 + i % 2).arg(i), block);
        return source;
    }
};

TEST_F(RunStopTest, StopDuringTheLinkedFilesOfTheMarkupEndsTheRunAtOnce)
{
    constexpr int kLinks = 3000;
    SetFields(WriteSourceWithLinks(kLinks), tree.Path(QStringLiteral("out")));
    // The stop comes once the markup step has gathered its first hundred linked files. What
    // the folder holds once the stop is asked is at least what was gathered before it: the run
    // may finish the one file it was copying, and nothing more.
    std::atomic<bool> runEnded{false};
    std::atomic<int> gatheredAtStop{-1};
    std::thread watcher([&] {
        const QDir shared(tree.Path(QStringLiteral("out/SharedData")));
        while (!runEnded) {
            if (shared.exists() && shared.entryList(QDir::Files).size() >= 100) {
                host.stopNow = true;
                gatheredAtStop = int(shared.entryList(QDir::Files).size());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    dlg.OnPrepare();
    runEnded = true;
    watcher.join();

    ASSERT_GE(gatheredAtStop, 100);
    EXPECT_LE(dlg.m_arrFilePairs.size(), size_t(gatheredAtStop) + 1);
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Cancelled);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
}

// The Archive folder of the location as it was before the run.
struct ArchiveFolderRow {
    const char* name;
    bool existed;
    const char* userFile;  // a file of the user's in it; null: none
};

class StopWhileArchivingTest : public RunStopTest,
                               public ::testing::WithParamInterface<ArchiveFolderRow> {};

TEST_P(StopWhileArchivingTest, StopWhileTheArchiveIsWrittenEndsTheRunAtOnce)
{
    const ArchiveFolderRow& row = GetParam();
    if (row.existed)
        tree.MakeFolder(QStringLiteral("out/Archive"));
    if (row.userFile)
        tree.WriteFile(QStringLiteral("out/Archive/") + QLatin1String(row.userFile), "the user's");
    SetFields(WriteGlobalSource(24), tree.Path(QStringLiteral("out")));
    // The stop is asked at the archive's first report; the archive hears it at its next
    // block, so at most one more report of it follows.
    int archivingReports = 0;
    int reportsAfterStop = 0;
    host.onReport = [&](const WorkProgress& work) {
        if (work.phase != WorkPhase::Archiving)
            return;
        if (++archivingReports == 1)
            host.stopNow = true;
        else
            ++reportsAfterStop;
    };

    dlg.OnPrepareGlobal();

    ASSERT_GE(archivingReports, 1);
    EXPECT_LE(reportsAfterStop, 1);
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Cancelled);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
    // No archive, finished or not; the folder that the run made goes with it, one that was
    // there stays as it was.
    EXPECT_EQ(tree.Exists(QStringLiteral("out/Archive")), row.existed);
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("out/Archive"))).entryList(QDir::Files),
              row.userFile ? QStringList{QLatin1String(row.userFile)} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(ArchiveFolders, StopWhileArchivingTest,
                         ::testing::Values(ArchiveFolderRow{"made_by_the_run", false, nullptr},
                                           ArchiveFolderRow{"empty_before", true, nullptr},
                                           ArchiveFolderRow{"holding_the_users_file", true, "Other.zpk"}),
                         [](const ::testing::TestParamInfo<ArchiveFolderRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RunStopTest, GlobalStepsAskedToStopWriteNothingAndLogNothing)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.MakeFolder(QStringLiteral("pkg"));
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-Unit1"));
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<img src=\"SiteMap.png\">\n<area href=\"Unit1/index.htm\" coords=\"1,2,3\">\n");
    const QByteArray geoTags = "<GeoTags><GeoTag><Link>" + tree.WriteFile(QStringLiteral("doc.pdf"), "pdf").toUtf8()
                               + "</Link></GeoTag></GeoTags>";
    tree.WriteFile(QStringLiteral("pkg/GeoTags.xml"), geoTags);
    host.stopNow = true;

    EXPECT_FALSE(dlg.WriteSitesInfo());
    EXPECT_FALSE(dlg.RewriteGeoTagLinks());
    EXPECT_FALSE(dlg.WriteScanWorldLocations());

    EXPECT_FALSE(tree.Exists(QStringLiteral("pkg/SitesInfo.xml")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("pkg/GeoTags.xml")), geoTags);
    // The source is left as it was, and nothing waits to go into the package instead.
    EXPECT_FALSE(tree.Exists(QStringLiteral("src/SWLocation.xml")));
    EXPECT_TRUE(dlg.m_unsavedScanWorldLocations.isEmpty());
    EXPECT_EQ(dlg.m_log.Lines(), QStringList());
}

struct NoThreadRow {
    const char* name;
    bool global;
};

class NoThreadRunTest : public RunStopTest, public ::testing::WithParamInterface<NoThreadRow> {};

TEST_P(NoThreadRunTest, RunWithoutThreadsPacksOnTheCallingThread)
{
    const bool global = GetParam().global;
    const QString source = global ? WriteGlobalSource(3) : WriteSourceWithLinks(20);
    SetFields(source, tree.Path(QStringLiteral("out")));
    const QByteArray tile = tree.ReadFile(QStringLiteral("src/Unit2/Scan/part1.bin"));

    {
        // Every start of a worker thread fails, as on a system at its process limit.
        const CFailingThreadStarts noThreads;
        if (global)
            dlg.OnPrepareGlobal();
        else
            dlg.OnPrepare();
    }

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join('\n').toStdString();
    if (!global) {
        EXPECT_EQ(dlg.m_arrFilePairs.size(), 20u);
        EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Docs/doc19.txt")), QByteArray("doc"));
        EXPECT_TRUE(tree.Exists(QStringLiteral("out/SharedData/doc19.txt")));
        return;
    }
    QuaZip zip(tree.Path(QStringLiteral("out/Archive/src.zpk")));
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    ASSERT_TRUE(zip.setCurrentFile(QStringLiteral("src/Unit2/Scan/part1.bin")))
        << zip.getFileNameList().join('\n').toStdString();
    QuaZipFile entry(&zip);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_EQ(entry.readAll(), tile);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
}

INSTANTIATE_TEST_SUITE_P(Runs, NoThreadRunTest,
                         ::testing::Values(NoThreadRow{"ordinary", false}, NoThreadRow{"global", true}),
                         [](const ::testing::TestParamInfo<NoThreadRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
