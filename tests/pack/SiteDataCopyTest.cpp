// Copying the source data: whole in an ordinary package, filtered in a Global one, with the
// progress bar moving one step per entry of the source folder.
#include "PackFixture.h"

#include "common/FileLinks.h"
#include "global/GlobalPackage.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Every entry below `root` as it lies on disk (links not followed), keyed by its relative path
// in the file system's bytes: a file's content, "<folder>", "<link>" or "<other>".
QMap<QByteArray, QByteArray> Entries(const QString& root)
{
    QMap<QByteArray, QByteArray> entries;
    std::error_code ec;
    const fs::path base = ToFsPath(root);
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const QByteArray name = QByteArray::fromStdString(fs::relative(it->path(), base, ec).string());
        if (it->is_symlink(ec)) {
            entries.insert(name, "<link>");
        } else if (it->is_directory(ec)) {
            entries.insert(name, "<folder>");
        } else if (!it->is_regular_file(ec)) {
            entries.insert(name, "<other>");
        } else {
            QByteArray bytes;
            ReadWholeFile(FromFsPath(it->path()), bytes);
            entries.insert(name, bytes);
        }
    }
    return entries;
}

class SiteDataCopyTest : public PackTest {
protected:
    void SetUp() override
    {
        source = tree.MakeFolder(QStringLiteral("src"));
        destination = tree.MakeFolder(QStringLiteral("out"));
    }

    bool Copy(bool showProgress = false)
    {
        return dlg.CopySiteData(source, destination, showProgress);
    }

    // What the package holds: in an ordinary one what lies in the package folder; in a Global
    // one also every file the copy listed without writing it, with its content in the source
    // (what the archive reads).
    QMap<QByteArray, QByteArray> Package()
    {
        QMap<QByteArray, QByteArray> entries = Entries(destination);
        CPackageEntryList* list = dlg.m_globalPackage ? &dlg.m_globalPackage->Entries() : nullptr;
        if (!dlg.m_bGlobal || !list || !list->Rewind())
            return entries;
        ListedEntry listed;
        while (list->Next(listed)) {
            if (entries.contains(listed.relativePath))
                continue;
            QByteArray content = "<folder>";
            if (listed.kind == TreeEntry::Kind::File)
                ReadWholeFile(JoinPath(source, PathFromNativeBytes(listed.relativePath)), content);
            entries.insert(listed.relativePath, content);
        }
        EXPECT_FALSE(list->ReadFailed());
        return entries;
    }

    QString source;
    QString destination;
};

// ---------------------------------------------------------------------------------------------
// What a Global package leaves out. Each row puts one file at a path below the source folder
// and tells whether the copy holds it.

struct GlobalRuleCase {
    const char* name;
    const char* path;
    bool copied;
};

class GlobalCopyRuleTest : public SiteDataCopyTest,
                           public ::testing::WithParamInterface<GlobalRuleCase> {};

TEST_P(GlobalCopyRuleTest, FileIsCopiedOrLeftOut)
{
    const QString path = QString::fromUtf8(GetParam().path);
    tree.WriteFile(QStringLiteral("src/") + path, "content");
    dlg.m_bGlobal = true;

    EXPECT_TRUE(Copy());
    EXPECT_EQ(Package().contains(path.toUtf8()), GetParam().copied);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GlobalCopyRuleTest,
    ::testing::Values(
        GlobalRuleCase{"viewer_page", "Unit1/MorvathXUI.xslt", false},
        GlobalRuleCase{"style_sheet_any_case", "Unit1/Viewer.CSS", false},
        GlobalRuleCase{"script", "Unit1/viewer.js", false},
        GlobalRuleCase{"full_size_png_below_rgb_folder", "Unit1/rgb_0/front_1024.png", false},
        GlobalRuleCase{"full_size_png_elsewhere", "Unit1/Cubes/front_1024.png", true},
        GlobalRuleCase{"full_size_jpg_named_rgb", "Unit1/Cubes/rgb_0_1024.jpg", false},
        GlobalRuleCase{"full_size_jpg_upper_case", "Unit1/Cubes/RGB_1_1024.JPG", false},
        GlobalRuleCase{"small_jpg_named_rgb", "Unit1/Cubes/rgb_0_512.jpg", true},
        GlobalRuleCase{"png_named_img", "Unit1/Cubes/img_0.png", false},
        GlobalRuleCase{"jpg_named_img", "Unit1/Cubes/img_0.jpg", true},
        GlobalRuleCase{"tile_256", "Unit1/Cubes/scan_256.dat", false},
        GlobalRuleCase{"tile_128_numbered", "Unit1/Cubes/scan_128.1.dat", false},
        GlobalRuleCase{"tile_512", "Unit1/Cubes/scan_512.dat", true},
        GlobalRuleCase{"tile_2560", "Unit1/Cubes/scan_2560.dat", true},
        GlobalRuleCase{"panorama_jpg", "Unit1/Cubes/pano_front.jpg", true},
        GlobalRuleCase{"site_files", "Unit1/Vantora.xml", true},
        GlobalRuleCase{"markup", "Unit1/markup.xml", true},
        GlobalRuleCase{"file_at_top", "SiteMap.png", true},
        GlobalRuleCase{"folder_images", "Unit1/images/thumb.txt", false},
        GlobalRuleCase{"folder_ending_in_Images", "Unit1/site_Images/notes.txt", false},
        GlobalRuleCase{"folder_starting_with_images", "Unit1/images_old/notes.txt", true},
        GlobalRuleCase{"folder_named_like_a_script", "Unit1/x.js/notes.txt", true},
        GlobalRuleCase{"file_named_images", "Unit1/images", true},
        GlobalRuleCase{"deep_folders_keep_their_structure", "a/b/c/d/notes.txt", true}),
    [](const ::testing::TestParamInfo<GlobalRuleCase>& info) { return std::string(info.param.name); });

TEST_F(SiteDataCopyTest, GlobalPathRulesLookAtTheSourceFolderToo)
{
    source = tree.MakeFolder(QStringLiteral("rgb_scans/src"));
    tree.WriteFile(QStringLiteral("rgb_scans/src/Unit1/front_1024.png"), "png");
    tree.WriteFile(QStringLiteral("rgb_scans/src/Unit1/pano.png"), "png");
    dlg.m_bGlobal = true;

    EXPECT_TRUE(Copy());
    EXPECT_FALSE(Package().contains("Unit1/front_1024.png"));
    EXPECT_TRUE(Package().contains("Unit1/pano.png"));
}

TEST_F(SiteDataCopyTest, OrdinaryCopyTakesEverythingWithProgressPerEntry)
{
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("src/Unit1/images/thumb.png"), "png");
    tree.WriteFile(QStringLiteral("src/Unit1/MorvathXUI.xslt"), "xslt");
    tree.WriteSite(QStringLiteral("src/Unit2"), QStringLiteral("g2"));
    tree.WriteFile(QStringLiteral("src/readme.txt"), "text");
    dlg.m_nSiteCount = 2;
    host.position = 100;

    EXPECT_TRUE(Copy(true));

    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/images/thumb.png")), QByteArray("png"));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit1/MorvathXUI.xslt")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/Unit2/CubeMapMeta.xml")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/readme.txt")), QByteArray("text"));
    // 2 sites × 100 ÷ 3 entries = 66 per entry, starting where the bar stood.
    EXPECT_EQ(host.positions, (QList<int>{166, 232, 298}));
}

TEST_F(SiteDataCopyTest, GlobalProgressCountsLeftOutEntriesAndOnlyTopLevelOnes)
{
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "v");
    tree.WriteFile(QStringLiteral("src/Unit1/Cubes/a.jpg"), "a");
    tree.WriteFile(QStringLiteral("src/images/thumb.png"), "png");
    tree.WriteFile(QStringLiteral("src/style.css"), "css");
    dlg.m_bGlobal = true;
    dlg.m_nSiteCount = 1;
    host.position = 50;

    EXPECT_TRUE(Copy(true));

    EXPECT_EQ(host.positions, (QList<int>{83, 116, 149}));
    EXPECT_EQ(Package().value("Unit1/Cubes/a.jpg"), QByteArray("a"));
}

// The archive reads what the run leaves as it is straight from the source: the copy writes
// only what the steps look for in the package folder, and lists everything in name order.
TEST_F(SiteDataCopyTest, GlobalCopyWritesOnlyWhatTheStepsLookForAndListsTheRestInNameOrder)
{
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("src/Unit1/markup.xml"), "<markup/>");
    tree.WriteFile(QStringLiteral("src/Unit1/Cubes/b.jpg"), "b");
    tree.WriteFile(QStringLiteral("src/Unit1/Cubes/a.jpg"), "a");
    tree.MakeFolder(QStringLiteral("src/Unit1/Empty"));
    tree.WriteFile(QStringLiteral("src/SharedData/Docs/manual.pdf"), "pdf");
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/GeoTags.xml"), "<GeoTags/>");
    dlg.m_bGlobal = true;

    ASSERT_TRUE(Copy());

    const QMap<QByteArray, QByteArray> onDisk = Entries(destination);
    EXPECT_EQ(onDisk.keys(), (QList<QByteArray>{"GeoTags.xml", "SharedData", "SharedData/Docs",
                                                "SharedData/Docs/manual.pdf", "SiteMap.htm",
                                                "Unit1"}));

    QList<QByteArray> listed;
    ASSERT_TRUE(dlg.m_globalPackage->Entries().Rewind());
    ListedEntry entry;
    while (dlg.m_globalPackage->Entries().Next(entry))
        listed.append(entry.relativePath);
    EXPECT_EQ(listed, (QList<QByteArray>{"GeoTags.xml", "SharedData", "SharedData/Docs",
                                         "SharedData/Docs/manual.pdf", "SiteMap.htm", "Unit1",
                                         "Unit1/CubeMapMeta.xml", "Unit1/Cubes",
                                         "Unit1/Cubes/a.jpg", "Unit1/Cubes/b.jpg", "Unit1/Empty",
                                         "Unit1/Vantora.xml", "Unit1/markup.xml"}));
    EXPECT_EQ(dlg.m_globalPackage->Entries().FileCount(), 8u);
}

TEST_F(SiteDataCopyTest, EmptyOrMissingSourceCopiesNothingAndSucceeds)
{
    dlg.m_nSiteCount = 2;
    EXPECT_TRUE(Copy(true));
    EXPECT_TRUE(host.positions.isEmpty());

    source = tree.Path(QStringLiteral("missing"));
    dlg.m_bGlobal = true;
    EXPECT_TRUE(Copy(true));
    EXPECT_TRUE(host.positions.isEmpty());
}

TEST_F(SiteDataCopyTest, FailedCopyDeepInsideFailsTheWholeCopy)
{
    // A Global copy writes the shared data folder's files, however deep.
    tree.WriteFile(QStringLiteral("src/SharedData/b/c/file.txt"), "deep");
    tree.MakeFolder(QStringLiteral("out/SharedData/b/c/file.txt"));  // a folder where the file must go
    dlg.m_bGlobal = true;
    EXPECT_FALSE(Copy());

    dlg.m_bGlobal = false;
    tree.WriteFile(QStringLiteral("src/top.txt"), "top");
    tree.MakeFolder(QStringLiteral("out/top.txt/x"));
    EXPECT_FALSE(Copy());
}

TEST_F(SiteDataCopyTest, GlobalCopyDoesNotWalkIntoLinkedFolders)
{
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "v");
    // A link back up the tree would make the walk endless if it were followed.
    if (!QFile::link(source, tree.Path(QStringLiteral("src/Unit1/loop"))))
        GTEST_SKIP() << "no symbolic links here";
    dlg.m_bGlobal = true;

    Copy();

    EXPECT_EQ(Package().value("Unit1/Vantora.xml"), QByteArray("v"));
    // At most the link itself arrives, never a folder copied through it.
    const QFileInfo loop(tree.Path(QStringLiteral("out/Unit1/loop")));
    EXPECT_TRUE(loop.isSymLink() || !loop.exists());
}

#ifndef Q_OS_WIN
// One source tree with everything a real disk may hold: names that are not UTF-8, links to
// files (relative and absolute), a link to a folder, a loop, a link that points nowhere and a
// pipe. Both kinds of package hold every file's bytes under its own name and no link, and
// every entry left out has its warning line.
class MixedTreeCopyTest : public SiteDataCopyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MixedTreeCopyTest, LinksArriveAsContentAndEveryLeftOutEntryIsLogged)
{
    const QString odd = PathFromNativeBytes(QByteArray("Unit\xE9"));
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("shared/manual.txt"), "manual");
    const QString oddFolder = JoinPath(source, odd);
    ASSERT_TRUE(fs::create_directory(ToFsPath(oddFolder)));
    tree.WriteFile(QStringLiteral("src/Unit1/notes.txt"), "notes");
    ASSERT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src/Unit1/notes.txt")),
                           JoinPath(oddFolder, PathFromNativeBytes(QByteArray("n\xFF.txt")))));
    ASSERT_TRUE(MakeLink(QStringLiteral("notes.txt"), tree.Path(QStringLiteral("src/Unit1/relative.txt"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("src/Unit1/notes.txt")),
                         tree.Path(QStringLiteral("src/Unit1/absolute.txt"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("shared")), tree.Path(QStringLiteral("src/Unit1/Docs"))));
    ASSERT_TRUE(MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("src/Unit1/loop"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("gone.txt"), tree.Path(QStringLiteral("src/Unit1/dangling.txt"))));
    ASSERT_EQ(::mkfifo(NativePathBytes(tree.Path(QStringLiteral("src/pipe"))).constData(), 0600), 0);
    const QMap<QByteArray, QByteArray> sourceBefore = Entries(source);
    dlg.m_bGlobal = GetParam();

    EXPECT_TRUE(Copy());

    const QMap<QByteArray, QByteArray> package = Package();
    EXPECT_EQ(package, (QMap<QByteArray, QByteArray>{
                           {"Unit1", "<folder>"},
                           {"Unit1/Vantora.xml", "<Vantora/>"},
                           {"Unit1/notes.txt", "notes"},
                           {"Unit1/relative.txt", "notes"},
                           {"Unit1/absolute.txt", "notes"},
                           {"Unit1/Docs", "<folder>"},
                           {"Unit1/Docs/manual.txt", "manual"},
                           {"Unit\xE9", "<folder>"},
                           {"Unit\xE9/n\xFF.txt", "notes"}}));
    QStringList warnings = dlg.m_log.Lines();
    warnings.sort();
    const QString unit1 = JoinPath(source, QStringLiteral("Unit1"));
    EXPECT_EQ(warnings, (QStringList{
                            QStringLiteral("Warning: left out ") + JoinPath(unit1, QStringLiteral("dangling.txt"))
                                + QStringLiteral(": a link that points nowhere"),
                            QStringLiteral("Warning: left out ") + JoinPath(unit1, QStringLiteral("loop"))
                                + QStringLiteral(": a link that leads back into its own folder"),
                            QStringLiteral("Warning: left out ") + JoinPath(source, QStringLiteral("pipe"))
                                + QStringLiteral(": a pipe")}));
    EXPECT_EQ(dlg.m_log.WarningCount(), 3);
    EXPECT_EQ(dlg.m_log.ErrorCount(), 0);
    EXPECT_EQ(Entries(source), sourceBefore);
}

INSTANTIATE_TEST_SUITE_P(Modes, MixedTreeCopyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

TEST_F(SiteDataCopyTest, UnreadableFolderFailsAnOrdinaryCopyAndIsLoggedInAGlobalOne)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "<Vantora/>");
    const QString tiles = tree.WriteFile(QStringLiteral("src/Unit1/Tiles/t_512.dat"), "tile");
    const QString tileFolder = tree.Path(QStringLiteral("src/Unit1/Tiles"));
    ASSERT_EQ(::chmod(NativePathBytes(tileFolder).constData(), 0), 0);

    dlg.m_bGlobal = true;
    const bool globalCopied = Copy();
    dlg.m_bGlobal = false;
    const bool ordinaryCopied = Copy();
    ::chmod(NativePathBytes(tileFolder).constData(), 0755);

    EXPECT_TRUE(globalCopied);
    const QString warning =
        QStringLiteral("Warning: left out ") + tileFolder + QStringLiteral(": cannot be read: Permission denied");
    EXPECT_EQ(dlg.m_log.Lines(), QStringList{warning});
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Unit1/Tiles")));
    EXPECT_FALSE(ordinaryCopied);
    EXPECT_EQ(dlg.m_log.WarningCount(), 1);
}
#endif

// A host whose user asks to stop once the copy has taken `stopAfter` bytes.
class StoppingHost : public ScriptedHost {
public:
    void ReportWork(const WorkProgress& work) override
    {
        if (work.phase == WorkPhase::Copying) {
            copied = work.done;
            copyTotal = work.total;
        }
    }
    bool StopRequested() const override { return copied >= stopAfter; }

    quint64 stopAfter = ~quint64(0);
    quint64 copied = 0;
    quint64 copyTotal = 0;
};

class StoppedCopyTest : public ::testing::TestWithParam<bool> {};

TEST_P(StoppedCopyTest, EndsTheRunAsStoppedWithoutAMessage)
{
    TempTree tree;
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    for (int i = 0; i < 40; ++i)
        tree.WriteFile(QStringLiteral("src/Unit1/Cubes/t%1_512.dat").arg(i), QByteArray(1000, 't'));
    StoppingHost host;
    host.sourceField = tree.Path(QStringLiteral("src"));
    host.packageField = tree.MakeFolder(QStringLiteral("out"));
    host.stopAfter = 5000;
    CFerroloDlg dlg(host);
    dlg.m_bGlobal = GetParam();
    tree.MakeFolder(QStringLiteral("out/Package/src"));  // as the input checks leave it

    EXPECT_FALSE(dlg.RunPacking());
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Cancelled);
    EXPECT_TRUE(host.messages.isEmpty()) << host.MessageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_GE(host.copied, 5000u);
    EXPECT_LT(host.copied, 40000u);
    // The measure's total is an ordinary copy's; a Global copy, which takes less, has none.
    if (GetParam())
        EXPECT_EQ(host.copyTotal, 0u);
    else
        EXPECT_GT(host.copyTotal, 40000u);
}

INSTANTIATE_TEST_SUITE_P(Modes, StoppedCopyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

} // namespace
