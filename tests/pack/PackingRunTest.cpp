// The two commands and the run driver: the order of the steps as the progress bar shows it,
// what a stopped run leaves behind, how each command ends, and the Global command's own
// checks before the run.
#include "PackFixture.h"

#include "platform/DiskFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <ostream>

namespace {

class PackingRunTest : public PackTest {
protected:
    // Source "src" with two sites and one file beside them (three entries); package "out".
    void ArrangeTwoSites()
    {
        WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1"), QStringLiteral("Unit2")});
        tree.WriteFile(QStringLiteral("src/readme.txt"), "about the data");
        SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
    }
};

TEST_F(PackingRunTest, ProgressFollowsTheStepsOfARun)
{
    ArrangeTwoSites();
    host.position = 7;  // where an earlier run left the bar

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    EXPECT_EQ(dlg.m_nSiteCount, 2);
    EXPECT_EQ(host.rangeLower, 0);
    EXPECT_EQ(host.rangeUpper, 400);
    // 25n after discovery, 50n after the space check, one step of 200/3 per copied entry,
    // 150n after the package data; the per-site steps follow, and 200n before the pack log.
    ASSERT_GE(host.positions.size(), 6);
    EXPECT_EQ(host.positions.mid(0, 6), (QList<int>{50, 100, 166, 232, 298, 300}));
    EXPECT_EQ(host.positions.last(), 400);
    EXPECT_EQ(host.visibilityChanges, (QList<bool>{true, false}));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit1/Vantora.xml")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/readme.txt")));
    EXPECT_TRUE(QFileInfo(tree.Path(QStringLiteral("out/SharedData"))).isDir());
}

TEST_F(PackingRunTest, SourceWithoutSitesIsRefusedAndThePackageFolderRemoved)
{
    tree.WriteFile(QStringLiteral("src/Docs/manual.txt"), "no site here");
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
    host.position = 7;
    host.rangeUpper = 123;

    dlg.OnPrepare();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_NO_VANTORA_DATA)});
    EXPECT_EQ(host.messages[0].caption, kCaptionError);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
    // The bar keeps what the previous run left.
    EXPECT_TRUE(host.positions.isEmpty());
    EXPECT_EQ(host.rangeUpper, 123);
    EXPECT_EQ(host.visibilityChanges, (QList<bool>{true, false}));
    EXPECT_TRUE(tree.Exists(QStringLiteral("src/Docs/manual.txt")));
}

TEST_F(PackingRunTest, FailedCopyIsReportedAndThePackageFolderRemoved)
{
    ArrangeTwoSites();
    // An empty folder where the copy of readme.txt has to go: the package counts as empty,
    // and the copy of that file fails.
    tree.MakeFolder(QStringLiteral("out/readme.txt"));

    dlg.OnPrepare();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_COPY_DATA_FAILED) + QStringLiteral("\nCannot write ")
                                   + tree.Path(QStringLiteral("out/readme.txt"))
                                   + QStringLiteral(": Is a directory")});
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Stopped);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("src/readme.txt")));
}

// Another program renames a file away once the copy has begun: the file is left out with its
// warning, everything else is packed, and the run completes, in both modes.
class VanishingFileRunTest : public PackingRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VanishingFileRunTest, IsLeftOutWithAWarningAndTheRunCompletes)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("src/Unit2/notes.bin"), "renamed away during the copy");
    tree.WriteFile(QStringLiteral("src/Unit2/kept.bin"), "kept");
    const QString vanishing = tree.Path(QStringLiteral("src/Unit2/notes.bin"));
    bool renamed = false;
    // After discovery and the space check, the bar moves once per top-level entry as the copy
    // enters it (a Global run adds its own file to the source first): once it entered the
    // last one, Unit2, that folder has been read, and the copy's first report there comes
    // before notes.bin.
    const QDir source(tree.Path(QStringLiteral("src")));
    host.onReport = [&](const WorkProgress& work) {
        const int topEntries = int(source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        if (work.phase == WorkPhase::Copying && !renamed && host.positions.size() == 2 + topEntries) {
            renamed = QFile::rename(vanishing, tree.Path(QStringLiteral("moved.bin")));
            EXPECT_TRUE(renamed);
        }
    };

    if (GetParam())
        dlg.OnPrepareGlobal();
    else
        dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(renamed);
    const QString log = QString::fromUtf8(tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: left out ") + QDir::toNativeSeparators(vanishing)
                             + QStringLiteral(": ")))
        << log.toStdString();
    if (GetParam()) {
        EXPECT_TRUE(tree.Exists(QStringLiteral("out/Archive/src.zpk")));
    } else {
        EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit2/kept.bin")), QByteArray("kept"));
        EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit2/Vantora.xml")));
        EXPECT_TRUE(tree.Exists(QStringLiteral("out/readme.txt")));
        EXPECT_FALSE(tree.Exists(QStringLiteral("out/Unit2/notes.bin")));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, VanishingFileRunTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

TEST_F(PackingRunTest, NotEnoughSpaceIsReportedAndThePackageFolderRemoved)
{
    ArrangeTwoSites();
    // A sparse file whose size is far beyond the free space but takes none of it.
    const qint64 hugeSize = qint64(8) << 40;
    QFile huge(tree.Path(QStringLiteral("src/Unit1/huge.bin")));
    if (!huge.open(QIODevice::WriteOnly) || !huge.resize(hugeSize))
        GTEST_SKIP() << "no sparse file of that size here";
    huge.close();
    if (QStorageInfo(tree.Path()).bytesAvailable() >= hugeSize)
        GTEST_SKIP() << "more free space than the sparse file";

    dlg.OnPrepare();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_NOT_ENOUGH_SPACE)});
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Stopped);
    EXPECT_EQ(host.positions, QList<int>{50});
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
}

TEST_F(PackingRunTest, RefusedInputsLeaveTheBarHiddenAndDeleteNothing)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("out/old.bin"), "earlier package");
    host.answers = {MessageAnswer::No};

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_TRUE(host.visibilityChanges.isEmpty());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/old.bin")), QByteArray("earlier package"));
}

TEST_F(PackingRunTest, DiskSpaceIsCheckedAgainstTheFreeSpace)
{
    ArrangeTwoSites();
    tree.MakeFolder(QStringLiteral("out"));
    EXPECT_TRUE(dlg.CheckDiskSpace());

    // A source that cannot be measured ends the run without a word.
    SetFields(tree.Path(QStringLiteral("missing")), tree.Path(QStringLiteral("out")));
    EXPECT_FALSE(dlg.CheckDiskSpace());
    // So does a package folder that names no disk.
    SetFields(tree.Path(QStringLiteral("src")), QString());
    EXPECT_FALSE(dlg.CheckDiskSpace());
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(PackingRunTest, SitesAreCountedOnlyWithBothMarkerFilesOneLevelDown)
{
    WriteSource(QStringLiteral("src"),
                {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Deep/C")});
    // The source folder itself looks like a site: it is never counted.
    tree.WriteFile(QStringLiteral("src/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/CubeMapMeta.xml"), "<m/>");
    // Entries may be folders.
    tree.MakeFolder(QStringLiteral("src/D/CubeMapMeta.xml"));
    tree.WriteFile(QStringLiteral("src/D/Vantora.xml"), "<Vantora/>");
    // One marker missing, or in other letter case.
    tree.WriteFile(QStringLiteral("src/E/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/F/vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/F/CubeMapMeta.xml"), "<m/>");
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    EXPECT_EQ(dlg.FindVantoraSites(), 3);  // A, B and D

    SetFields(tree.Path(QStringLiteral("missing")), tree.Path(QStringLiteral("out")));
    EXPECT_EQ(dlg.FindVantoraSites(), 0);
}

// ---------------------------------------------------------------------------------------------
// The Global command.

TEST_F(PackingRunTest, GlobalCommandNeedsTheSiteMapPage)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");

    dlg.OnPrepareGlobal();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_SITEMAP_HTM_MISSING)});
    EXPECT_EQ(host.messages[0].caption, kCaptionError);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_FALSE(dlg.m_bGlobal);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("src/SWLocation.xml")));
}

TEST_F(PackingRunTest, GlobalCommandComparesTheSiteMapImageNameWithCase)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/sitemap.png"), "png");

    dlg.OnPrepareGlobal();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_SITEMAP_PNG_MISSING)});
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_FALSE(dlg.m_bGlobal);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
}

TEST_F(PackingRunTest, GlobalCommandLooksAtTheFoldersAsTyped)
{
    ArrangeTwoSites();
    // The run context still holds an older source without a site map; the field is newer.
    dlg.m_strSourceFolder = tree.MakeFolder(QStringLiteral("older"));
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("older-out"));
    SetFields(QString(), tree.Path(QStringLiteral("out")));

    dlg.OnPrepareGlobal();
    EXPECT_EQ(Texts(), QStringList{Text(IDS_SITEMAP_HTM_MISSING)});
    EXPECT_EQ(dlg.m_strSourceFolder, QString());

    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
    host.messages.clear();
    dlg.OnPrepareGlobal();
    EXPECT_FALSE(Texts().contains(Text(IDS_SITEMAP_HTM_MISSING)));
    EXPECT_FALSE(Texts().contains(Text(IDS_SITEMAP_PNG_MISSING)));
    EXPECT_FALSE(dlg.m_bGlobal);
}

TEST_F(PackingRunTest, GlobalCommandEndsWhenTheFirstInputChecksFail)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    // What a killed Global run of this source left in its staging folder.
    tree.WriteFile(QStringLiteral("out/Package/src/old.bin"), "earlier package");
    host.answers = {MessageAnswer::No};

    dlg.OnPrepareGlobal();

    // Declining to empty the staging folder ends the command: no second question, no run.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].text.startsWith(Text(IDS_PACKAGE_NOT_EMPTY) + QLatin1Char('\n')
                                                 + tree.Path(QStringLiteral("out/Package/src"))))
        << host.messages[0].text.toStdString();
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_FALSE(dlg.m_bGlobal);
    EXPECT_TRUE(host.visibilityChanges.isEmpty());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Package/src/old.bin")), QByteArray("earlier package"));
}

TEST_F(PackingRunTest, GlobalCommandNeverAsksAboutOrDeletesWhatElseLiesInTheLocation)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("out/Archive/Other.zpk"), "archive of another source");
    tree.WriteFile(QStringLiteral("out/Package/Other/kept.bin"), "the user's own");
    tree.WriteFile(QStringLiteral("out/notes.txt"), "the user's own");
    host.answers = {MessageAnswer::No};

    dlg.OnPrepareGlobal();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    for (const RecordedMessage& message : host.messages)
        EXPECT_NE(message.buttons, MessageButtons::YesNo) << message.text.toStdString();
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Archive/src.zpk")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Other.zpk")), QByteArray("archive of another source"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Package/Other/kept.bin")), QByteArray("the user's own"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/notes.txt")), QByteArray("the user's own"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package/src")));
}

TEST_F(PackingRunTest, OrdinaryPackageIsOnTheDiskBeforeItIsReportedMade)
{
    ArrangeTwoSites();
    QStringList synced;
    bool markerAtSync = false;
    SetDiskFlushHook([&](DiskFlushKind kind, const NativePath& path) {
        if (kind != DiskFlushKind::FileSystem)
            return;
        synced.append(path.Text());
        // The first log, which the closing step replaces or removes, is still there.
        markerAtSync = tree.Exists(QStringLiteral("out/PackLog.txt"));
    });

    dlg.OnPrepare();
    SetDiskFlushHook({});

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    EXPECT_EQ(synced, QStringList{tree.Path(QStringLiteral("out"))});
    EXPECT_TRUE(markerAtSync);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/PackLog.txt")));
}

TEST_F(PackingRunTest, StoppedGlobalRunRemovesOnlyItsStagingFolder)
{
    // No site: the run is refused after the input checks made out/Package/src.
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("out/notes.txt"), "the user's own");
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    dlg.OnPrepareGlobal();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/notes.txt")), QByteArray("the user's own"));
}

// The closing message, and a step's refusal, wait until the run has nothing left to do.
TEST_F(PackingRunTest, RefusalOfAStepComesAfterThePackageFolderIsDeleted)
{
    tree.WriteFile(QStringLiteral("src/Docs/manual.txt"), "no site here");
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
    QList<bool> packageThere;
    host.onMessage = [&](const RecordedMessage&) {
        packageThere.append(tree.Exists(QStringLiteral("out")));
    };

    dlg.OnPrepare();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_NO_VANTORA_DATA)});
    EXPECT_EQ(packageThere, QList<bool>{false});
}

TEST_F(PackingRunTest, GlobalClosingMessageNamesTheArchiveOnceTheStagingFolderIsGone)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    const QString archive = tree.Path(QStringLiteral("out/Archive/src.zpk"));
    QList<bool> stagingThere;
    QList<bool> barShown;
    host.onMessage = [&](const RecordedMessage&) {
        stagingThere.append(tree.Exists(QStringLiteral("out/Package")));
        barShown.append(host.progressVisible);
    };

    dlg.OnPrepareGlobal();

    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].closing);
    EXPECT_TRUE(host.messages[0].text.startsWith(Text(IDS_PACKAGE_GENERATED)
                                                 + QLatin1Char('"') + archive + QLatin1Char('"')))
        << host.messages[0].text.toStdString();
    EXPECT_EQ(host.messages[0].folderToOpen, tree.Path(QStringLiteral("out/Archive")));
    EXPECT_EQ(host.messages[0].logToOpen, tree.Path(QStringLiteral("out/PackLog.txt")));
    EXPECT_EQ(stagingThere, QList<bool>{false});
    EXPECT_EQ(barShown, QList<bool>{false});
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(PackingRunTest, GlobalCommandCarriesScanWorldWarningsIntoThePackLog)
{
    ArrangeTwoSites();  // their metadata has no coordinate system: the scan-world step warns
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");

    dlg.OnPrepareGlobal();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    EXPECT_FALSE(dlg.m_bGlobal);
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("out/PackLog.txt"))
                    .contains("Warning: Can not find coordinate system element in "));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
}

TEST_F(PackingRunTest, GlobalRunKeepsEarlierLogLinesAndRemovesItsPackageFolder)
{
    ArrangeTwoSites();
    // What the scan-world step logged before the run.
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: Can not find coordinate system element in x"));
    dlg.m_bGlobal = true;

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    EXPECT_TRUE(dlg.m_log.Lines().contains(
        QStringLiteral("Warning: Can not find coordinate system element in x")));
    EXPECT_GE(dlg.m_log.WarningCount(), 1);
    EXPECT_TRUE(QFileInfo(tree.Path(QStringLiteral("out"))).isDir());
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package/src")));
}

TEST_F(PackingRunTest, OrdinaryRunStartsWithAnEmptyLog)
{
    ArrangeTwoSites();
    dlg.m_log.AddErrorLine(QStringLiteral("Error: from an earlier run"));
    dlg.m_arrSiteFolders = QStringList{QStringLiteral("/earlier/site")};
    dlg.m_arrFilePairs.push_back({QStringLiteral("a"), QStringLiteral("b")});

    dlg.OnPrepare();

    EXPECT_FALSE(dlg.m_log.Lines().contains(QStringLiteral("Error: from an earlier run")));
    EXPECT_EQ(dlg.m_log.ErrorCount(), 0);
    EXPECT_FALSE(dlg.m_arrSiteFolders.contains(QStringLiteral("/earlier/site")));
    EXPECT_EQ(dlg.m_arrSiteFolders.size(), 2);
}

// A source may hold an entry named PackLog.txt of its own (a folder of logs, the log of the
// run that made it): it is copied as every top entry is, never kept out by the marker that
// the run writes there first, and a clean run leaves it as the source has it.
class SourcePackLogTest : public PackingRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SourcePackLogTest, IsCopiedInThePlaceOfTheMarker)
{
    const bool folder = GetParam();
    ArrangeTwoSites();
    if (folder)
        tree.WriteFile(QStringLiteral("src/PackLog.txt/2026-05.txt"), "the survey's own log");
    else
        tree.WriteFile(QStringLiteral("src/PackLog.txt"), "the survey's own log");
    // The space check measures the source after the folder is marked and before the copy.
    bool markedBeforeTheCopy = false;
    host.onReport = [&](const WorkProgress& work) {
        if (work.phase == WorkPhase::Measuring)
            markedBeforeTheCopy = HoldsUnfinishedPackageMarker(tree.Path(QStringLiteral("out")));
    };

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join('\n').toStdString();
    EXPECT_TRUE(markedBeforeTheCopy);
    EXPECT_EQ(tree.ReadFile(folder ? QStringLiteral("out/PackLog.txt/2026-05.txt")
                                   : QStringLiteral("out/PackLog.txt")),
              QByteArray("the survey's own log"));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit2/Vantora.xml")));
}

INSTANTIATE_TEST_SUITE_P(Entries, SourcePackLogTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "folder" : "file");
                         });

// A site document that is not well-formed (a raw "&", as a hand edit leaves it) does not
// load: the run says so and packs the file as it was, never "repaired" with a new GUID.
struct IllFormedSiteDocumentRow {
    const char* name;
    const char* file;  // in the site Unit1
    QByteArray content;
    const char* line;  // the pack-log line, before the packaged file's path

    friend void PrintTo(const IllFormedSiteDocumentRow& row, std::ostream* os) { *os << row.name; }
};

class IllFormedSiteDocumentTest : public PackingRunTest,
                                  public ::testing::WithParamInterface<IllFormedSiteDocumentRow> {};

TEST_P(IllFormedSiteDocumentTest, GetsTheFailedToOpenLineAndIsPackedByteForByte)
{
    ArrangeTwoSites();
    const QString file = QString::fromLatin1(GetParam().file);
    tree.WriteFile(QStringLiteral("src/Unit1/") + file, GetParam().content);

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
    EXPECT_EQ(dlg.m_log.Lines(), QStringList{QString::fromLatin1(GetParam().line)
                                             + tree.Path(QStringLiteral("out/Unit1/") + file)});
    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/Unit1/") + file)), Bytes(GetParam().content));
    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("src/Unit1/") + file)), Bytes(GetParam().content));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, IllFormedSiteDocumentTest,
    ::testing::Values(
        IllFormedSiteDocumentRow{"Metadata", "CubeMapMeta.xml",
                                 "<?xml version=\"1.0\"?>\n<Qarn:CubeMapMeta>\n"
                                 "  <Qarn:Uid>guid-Unit1</Qarn:Uid>\n"
                                 "  <Qarn:ScanMeta><Qarn:scanName>Boiler & Tank</Qarn:scanName></Qarn:ScanMeta>\n"
                                 "</Qarn:CubeMapMeta>\n",
                                 "Warning: failed to open "},
        IllFormedSiteDocumentRow{"Markup", "markup.xml",
                                 "<?xml version=\"1.0\"?>\n<mv:Markup>\n"
                                 "  <mv:GUID>guid-Unit1</mv:GUID>\n"
                                 "  <mv:Note>Boiler & Tank</mv:Note>\n"
                                 "</mv:Markup>\n",
                                 "Error: failed to open "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The data exchange.

struct ExchangeCase {
    const char* name;
    QString source;
    QString location;
    bool global;
    QString package;
};

class DataExchangeTest : public PackTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(DataExchangeTest, FieldsBecomeTheFoldersOfTheRun)
{
    const ExchangeCase& c = GetParam();
    SetFields(c.source, c.location);
    dlg.m_bGlobal = c.global;

    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_strSourceFolder, c.source);
    EXPECT_EQ(dlg.m_strPackageFolder, c.package);
    // Exchanging again gives the same folders: the field text is taken afresh each time.
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.m_strPackageFolder, c.package);
}

const QString Sep = QDir::separator();

INSTANTIATE_TEST_SUITE_P(
    Fields, DataExchangeTest,
    ::testing::Values(
        ExchangeCase{"ordinary_takes_the_location", Sep + "data" + Sep + "Plant", Sep + "out",
                     false, Sep + "out"},
        ExchangeCase{"global_appends_package_and_source_name", Sep + "data" + Sep + "Plant",
                     Sep + "out", true, Sep + "out" + Sep + "Package" + Sep + "Plant"},
        ExchangeCase{"global_source_without_separator", QStringLiteral("Plant"), Sep + "out",
                     true, Sep + "out" + Sep + "Package"},
        ExchangeCase{"global_source_with_trailing_separator",
                     Sep + "data" + Sep + "Plant" + Sep, Sep + "out", true,
                     Sep + "out" + Sep + "Package" + Sep},
        ExchangeCase{"global_empty_location", Sep + "data" + Sep + "Plant", QString(), true,
                     Sep + "Package" + Sep + "Plant"}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

TEST_F(PackTest, ExchangeTowardsTheControlsShowsTheFolders)
{
    dlg.m_strSourceFolder = QStringLiteral("/data/Plant");
    dlg.m_strPackageFolder = QStringLiteral("/out");
    dlg.UpdateData(false);
    EXPECT_EQ(host.sourceField, QStringLiteral("/data/Plant"));
    EXPECT_EQ(host.packageField, QStringLiteral("/out"));
    EXPECT_EQ(dlg.m_strPackageFolder, QStringLiteral("/out"));
}

} // namespace

namespace {

// A host on which the user asked to stop before the run began.
class StoppedHost : public ScriptedHost {
public:
    bool StopRequested() const override { return true; }
};

TEST(CancelledRunTest, CancelledGlobalRunRemovesItsStagingFolderAndNothingElse)
{
    TempTree tree;
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("out/Archive/Other.zpk"), "archive of another source");
    StoppedHost host;
    host.sourceField = tree.Path(QStringLiteral("src"));
    host.packageField = tree.Path(QStringLiteral("out"));
    CFerroloDlg dlg(host);

    dlg.OnPrepareGlobal();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Cancelled);
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Archive/src.zpk")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Other.zpk")), QByteArray("archive of another source"));
}

} // namespace
