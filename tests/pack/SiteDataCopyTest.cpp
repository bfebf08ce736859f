// Copying the source data: whole in an ordinary package, filtered in a Global one, with the
// progress bar moving one step per entry of the source folder.
#include "PackFixture.h"

#include "common/CopyFileTo.h"
#include "common/FileLinks.h"
#include "global/GlobalPackage.h"

#include "platform/PathRules.h"
#include "support/ChangingFiles.h"
#include "support/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>
#include <tuple>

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
    // QMap keeps its keys sorted by byte, so two snapshots compare equal whatever order the disk
    // lists names in, and keys() can be held against a fixed list. A root that does not exist
    // gives an empty map, not an error.
    QMap<QByteArray, QByteArray> entries;
    std::error_code ec;
    const fs::path base = ToFsPath(root);
    // The constructor and increment() both report through ec instead of throwing. The loop tests
    // it after each step, so a folder that cannot be read ends the walk with what was gathered so
    // far.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const QByteArray name = QByteArray::fromStdString(fs::relative(it->path(), base, ec).string());
        // Links are asked about first because is_directory() and is_regular_file() look through a
        // link at its target. In another order, a link to a folder would be recorded as "<folder>"
        // and the tests could no longer tell a copied link from a copied folder.
        if (it->is_symlink(ec)) {
            entries.insert(name, "<link>");
        } else if (it->is_directory(ec)) {
            entries.insert(name, "<folder>");
        } else if (!it->is_regular_file(ec)) {
            // A pipe ends up here and is never opened. Reading one that has no writer would block
            // the test.
            entries.insert(name, "<other>");
        } else {
            QByteArray bytes;
            ReadWholeFile(FromFsPath(it->path()), bytes);
            entries.insert(name, bytes);
        }
    }
    return entries;
}

// Holds a source and a package folder side by side in the temporary tree. A test fills the source
// through `tree`, sets the mode on `dlg`, calls Copy() and then looks at Package(), at the disk or
// at the log.
class SiteDataCopyTest : public PackTest {
protected:
    void SetUp() override
    {
        // Tests write to "src/..." and look below "out/..." by name, so these two names must stay
        // in step with the paths used in the tests.
        source = tree.MakeFolder(QStringLiteral("src"));
        destination = tree.MakeFolder(QStringLiteral("out"));
    }

    bool Copy(bool showProgress = false)
    {
        // The members are read at the time of the call, so a test can point `source` somewhere
        // else before copying.
        return dlg.CopySiteData(source, destination, showProgress);
    }

    // What the package holds: in an ordinary one what lies in the package folder; in a Global
    // one also every file the copy listed without writing it, with its content in the source
    // (what the archive reads).
    QMap<QByteArray, QByteArray> Package()
    {
        QMap<QByteArray, QByteArray> entries = Entries(destination);
        // The pointer may be null, for instance after an ordinary copy. The result is then only
        // what lies on disk.
        CPackageEntryList* list = dlg.m_globalPackage ? &dlg.m_globalPackage->Entries() : nullptr;
        // The list is read from a moving position, so it has to be rewound before the first
        // Next(). The mode flag is read here as well: a test that changes m_bGlobal between the
        // copy and this call gets the view of the new mode.
        if (!dlg.m_bGlobal || !list || !list->Rewind())
            return entries;
        ListedEntry listed;
        while (list->Next(listed)) {
            // The listing also names what the copy wrote to the package folder. For those entries
            // the content on disk counts, and the source is not read again.
            if (entries.contains(listed.relativePath))
                continue;
            // The same marker Entries() uses, so the maps of an ordinary and a Global package can
            // be compared with one expected map.
            QByteArray content = "<folder>";
            // The path runs through the source tree as it stands, so the system follows any link
            // on the way. A file listed below a linked folder is read from the folder the link
            // leads to.
            if (listed.kind == TreeEntry::Kind::File)
                ReadWholeFile(JoinPath(source, PathFromNativeBytes(listed.relativePath)), content);
            entries.insert(listed.relativePath, content);
        }
        // Next() ends the loop by returning false. This check keeps a listing that broke off from
        // passing as a short but complete one.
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
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // In UTF-8, with forward slashes and relative to the source folder. The same bytes serve as
    // the key into Package().
    const char* path;
    bool copied;
};

class GlobalCopyRuleTest : public SiteDataCopyTest,
                           public ::testing::WithParamInterface<GlobalRuleCase> {};

TEST_P(GlobalCopyRuleTest, FileIsCopiedOrLeftOut)
{
    const QString path = QString::fromUtf8(GetParam().path);
    tree.WriteFile(QStringLiteral("src/") + path, "content");
    // The mode has to be set before Copy(), since the filter applies to a Global copy only.
    dlg.m_bGlobal = true;

    // Leaving a file out by rule is not a failure, so the copy succeeds in every row, including
    // those that expect the file to be missing.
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

// The path rules look below the source folder only: where the user keeps the source, and
// what its own folder is called, never takes a file out of the package.
struct SourcePlaceCase {
    const char* name;
    const char* source;  // the source folder, below the temporary folder
};

class GlobalPathRulePlaceTest : public SiteDataCopyTest,
                                public ::testing::WithParamInterface<SourcePlaceCase> {};

TEST_P(GlobalPathRulePlaceTest, FoldersAboveAndTheSourceNameDoNotCount)
{
    const QString place = QString::fromUtf8(GetParam().source);
    // Replaces the folder from SetUp(), so names such as img_2024 stand above the source, or are
    // its own name, and not below it.
    source = tree.MakeFolder(place);
    // These are kinds of file the rules drop once a matching folder name counts: a png below
    // "img_", a full-size jpg below "rgb_", and a file whose path holds a tile mark such as
    // "_256.". Each would go missing if the rules were given the full path.
    const QList<QByteArray> files{"SiteMap.png", "Unit1/front_1024.png", "Unit1/front_1024.jpg",
                                  "Unit1/pano.png", "Unit1/tile.dat"};
    for (const QByteArray& file : files)
        tree.WriteFile(place + QLatin1Char('/') + QString::fromUtf8(file), "data");
    // Below the source folder the rules still hold.
    tree.WriteFile(place + QStringLiteral("/Unit1/img_0/a.png"), "png");
    dlg.m_bGlobal = true;

    ASSERT_TRUE(Copy());
    const QMap<QByteArray, QByteArray> package = Package();
    for (const QByteArray& file : files)
        EXPECT_TRUE(package.contains(file)) << file.constData();
    // The counter-check. Without it, a copy that applied no path rules at all would pass the loop
    // above.
    EXPECT_FALSE(package.contains("Unit1/img_0/a.png"));
    // A file dropped by the filter leaves no log line, so the log stays empty although a.png was
    // left out.
    EXPECT_TRUE(dlg.m_log.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, GlobalPathRulePlaceTest,
    ::testing::Values(SourcePlaceCase{"below_an_img_folder", "data/img_2024/Plant"},
                      SourcePlaceCase{"below_an_rgb_folder", "rgb_scans/Plant"},
                      SourcePlaceCase{"below_a_tile_like_folder", "x_256.y/Plant"},
                      SourcePlaceCase{"source_named_img", "img_Plant"},
                      SourcePlaceCase{"source_named_rgb_and_tile", "rgb_scan_128.Plant"}),
    [](const ::testing::TestParamInfo<SourcePlaceCase>& info) { return std::string(info.param.name); });

TEST_F(SiteDataCopyTest, OrdinaryCopyTakesEverythingWithProgressPerEntry)
{
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("src/Unit1/images/thumb.png"), "png");
    tree.WriteFile(QStringLiteral("src/Unit1/MorvathXUI.xslt"), "xslt");
    tree.WriteSite(QStringLiteral("src/Unit2"), QStringLiteral("g2"));
    tree.WriteFile(QStringLiteral("src/readme.txt"), "text");
    // The bar's range for the copy is 100 steps per site, and it is shared out among the entries
    // directly below the source, not among the sites. The two sites and readme.txt make three
    // entries here.
    dlg.m_nSiteCount = 2;
    host.position = 100;

    EXPECT_TRUE(Copy(true));

    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/images/thumb.png")), QByteArray("png"));
    // A Global copy drops this very name, so finding it here shows that the filter stays out of an
    // ordinary copy.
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

    // The top level holds Unit1, images and style.css. One site gives 100 ÷ 3 = 33 per entry, so
    // the bar goes from 50 to 83, 116 and 149. The filter drops two of the three, yet they still
    // move the bar, while the files inside Unit1 add no steps of their own.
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
    // An empty folder has no file to bring it into the package, so it has to be listed in its own
    // right.
    tree.MakeFolder(QStringLiteral("src/Unit1/Empty"));
    tree.WriteFile(QStringLiteral("src/SharedData/Docs/manual.pdf"), "pdf");
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/GeoTags.xml"), "<GeoTags/>");
    dlg.m_bGlobal = true;

    ASSERT_TRUE(Copy());

    const QMap<QByteArray, QByteArray> onDisk = Entries(destination);
    // Unit1 is made as a folder, but none of its files is written. The shared data folder arrives
    // complete, as do the two files at the top. A step that starts to look for another file in the
    // package folder needs that file here too.
    EXPECT_EQ(onDisk.keys(), (QList<QByteArray>{"GeoTags.xml", "SharedData", "SharedData/Docs",
                                                "SharedData/Docs/manual.pdf", "SiteMap.htm",
                                                "Unit1"}));

    QList<QByteArray> listed;
    ASSERT_TRUE(dlg.m_globalPackage->Entries().Rewind());
    ListedEntry entry;
    while (dlg.m_globalPackage->Entries().Next(entry))
        listed.append(entry.relativePath);
    // Name order ignores letter case: markup.xml stands before Vantora.xml, although in byte order
    // the capital V would come first. Each folder comes right before its own content. Package()
    // sorts by bytes and would hide this order, so the list is read directly.
    EXPECT_EQ(listed, (QList<QByteArray>{"GeoTags.xml", "SharedData", "SharedData/Docs",
                                         "SharedData/Docs/manual.pdf", "SiteMap.htm", "Unit1",
                                         "Unit1/CubeMapMeta.xml", "Unit1/Cubes",
                                         "Unit1/Cubes/a.jpg", "Unit1/Cubes/b.jpg", "Unit1/Empty",
                                         "Unit1/markup.xml", "Unit1/Vantora.xml"}));
    // Thirteen entries are listed, and five of them are folders: SharedData, SharedData/Docs,
    // Unit1, Unit1/Cubes and Unit1/Empty. That leaves eight files.
    EXPECT_EQ(dlg.m_globalPackage->Entries().FileCount(), 8u);
}

TEST_F(SiteDataCopyTest, EmptyOrMissingSourceCopiesNothingAndSucceeds)
{
    // With sites counted but no entries found, the share per entry would be 200 ÷ 0. The copy has
    // to finish without working it out and without moving the bar.
    dlg.m_nSiteCount = 2;
    EXPECT_TRUE(Copy(true));
    EXPECT_TRUE(host.positions.isEmpty());

    // Path() only names a place and nothing is created there, so the second copy gets a source
    // that does not exist. It counts as empty and not as a failure.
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

    // The same dialog now makes an ordinary copy, and the folder that blocked the first one is
    // still in place.
    dlg.m_bGlobal = false;
    tree.WriteFile(QStringLiteral("src/top.txt"), "top");
    // top.txt is a folder with something in it, so it cannot simply give way to the file of that
    // name.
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

    // The result is not checked. What counts is that the walk comes to an end and what it leaves
    // behind.
    Copy();

    EXPECT_EQ(Package().value("Unit1/Vantora.xml"), QByteArray("v"));
    // At most the link itself arrives, never a folder copied through it.
    const QFileInfo loop(tree.Path(QStringLiteral("out/Unit1/loop")));
    // exists() looks through a link at its target, so isSymLink() is needed to tell a copied link,
    // which is allowed, from a real folder, which is not.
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
    // The byte E9 on its own is not valid UTF-8. The name is built from raw bytes so that the path
    // still stands for exactly these bytes when it is turned back.
    const QString odd = PathFromNativeBytes(QByteArray("Unit\xE9"));
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("shared/manual.txt"), "manual");
    const QString oddFolder = JoinPath(source, odd);
    ASSERT_TRUE(fs::create_directory(ToFsPath(oddFolder)));
    tree.WriteFile(QStringLiteral("src/Unit1/notes.txt"), "notes");
    ASSERT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src/Unit1/notes.txt")),
                           JoinPath(oddFolder, PathFromNativeBytes(QByteArray("n\xFF.txt")))));
    // A relative target is resolved from the folder that holds the link, so this one means
    // src/Unit1/notes.txt.
    ASSERT_TRUE(MakeLink(QStringLiteral("notes.txt"), tree.Path(QStringLiteral("src/Unit1/relative.txt"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("src/Unit1/notes.txt")),
                         tree.Path(QStringLiteral("src/Unit1/absolute.txt"))));
    // `shared` lies beside src, so this link leads out of the source. Its content is copied all
    // the same, but with a warning.
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("shared")), tree.Path(QStringLiteral("src/Unit1/Docs"))));
    // From src/Unit1 the target is src, which holds Unit1 again. Following it would go round
    // without end.
    ASSERT_TRUE(MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("src/Unit1/loop"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("gone.txt"), tree.Path(QStringLiteral("src/Unit1/dangling.txt"))));
    // Opening this pipe to read would wait for a writer that never comes, so the copy has to
    // recognise it by its type and not by trying to read it.
    ASSERT_EQ(::mkfifo(NativePathBytes(tree.Path(QStringLiteral("src/pipe"))).constData(), 0600), 0);
    // Taken after the last entry is made and compared at the end, to show that the copy changes
    // nothing in the source.
    const QMap<QByteArray, QByteArray> sourceBefore = Entries(source);
    dlg.m_bGlobal = GetParam();

    EXPECT_TRUE(Copy());

    const QMap<QByteArray, QByteArray> package = Package();
    // The whole map is compared, so an entry too many fails as well. The loop, the dangling link
    // and the pipe must be absent, and the links that resolve must appear as plain files and
    // folders.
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
    // This test does not fix the order of the lines. The expected list is in sorted order:
    // "copied" before "left out", and "Unit1" before "pipe", because capitals sort first.
    warnings.sort();
    const QString unit1 = JoinPath(source, QStringLiteral("Unit1"));
    // The warning gives the real path of the target. The temporary folder may itself be reached
    // through a link, so the plain path could differ from it.
    const QString realShared = QFileInfo(tree.Path(QStringLiteral("shared"))).canonicalFilePath();
    EXPECT_EQ(warnings, (QStringList{
                            QStringLiteral("Warning: copied from outside the source folder: ")
                                + JoinPath(unit1, QStringLiteral("Docs")) + QStringLiteral(" -> ") + realShared,
                            QStringLiteral("Warning: left out ") + JoinPath(unit1, QStringLiteral("dangling.txt"))
                                + QStringLiteral(": a link that points nowhere"),
                            QStringLiteral("Warning: left out ") + JoinPath(unit1, QStringLiteral("loop"))
                                + QStringLiteral(": a link that leads back into its own folder"),
                            QStringLiteral("Warning: left out ") + JoinPath(source, QStringLiteral("pipe"))
                                + QStringLiteral(": a pipe")}));
    // One line for the folder copied from outside and three for the entries left out. The two
    // links to notes.txt stay inside the source and get none.
    EXPECT_EQ(dlg.m_log.WarningCount(), 4);
    EXPECT_EQ(dlg.m_log.ErrorCount(), 0);
    EXPECT_EQ(Entries(source), sourceBefore);
}

INSTANTIATE_TEST_SUITE_P(Modes, MixedTreeCopyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

// ---------------------------------------------------------------------------------------------
// What reaches the recipient, who usually opens the package on Windows: each row builds the
// smallest source that shows one thing, and gives the lines each kind of copy logs (%S the
// source folder, %T the real path of the temporary folder) and the entry to look for. An
// ordinary package keeps every entry; an archive leaves out names Windows cannot hold.

struct RecipientCase {
    const char* name;
    std::function<bool(TempTree&)> prepare;  // false: this system cannot make the source
    // Given as the bytes Package() uses for its keys.
    QByteArray probe;                        // an entry below the source folder
    bool inGlobalPackage;                    // whether a Global package holds it
    // Compared line by line without sorting, so the lines must stand in the order the copy logs
    // them.
    QStringList ordinaryLines;
    QStringList globalLines;
};

class RecipientEntryTest : public SiteDataCopyTest,
                           public ::testing::WithParamInterface<std::tuple<RecipientCase, bool>> {
protected:
    QStringList Expected(const QStringList& lines) const
    {
        // Only the target of a link is logged as a real path, so %T is resolved. The source
        // appears in the log as it was given, so %S is not.
        const QString realTree = QFileInfo(tree.Path()).canonicalFilePath();
        QStringList expected;
        // The line is taken by value because replace() changes the string in place, and the table
        // row has to stay as it is for other tests.
        for (QString line : lines)
            expected.append(line.replace(QStringLiteral("%S"), source).replace(QStringLiteral("%T"), realTree));
        return expected;
    }
};

TEST_P(RecipientEntryTest, LogsWhatTheRecipientGetsAndTakesWhatWindowsCanHold)
{
    const RecipientCase& row = std::get<0>(GetParam());
    const bool global = std::get<1>(GetParam());
    if (!row.prepare(tree))
        GTEST_SKIP() << "this system cannot make the source";
    dlg.m_bGlobal = global;

    ASSERT_TRUE(Copy());

    EXPECT_EQ(dlg.m_log.Lines(), Expected(global ? row.globalLines : row.ordinaryLines));
    // Holds only if every logged line is a warning, so a line of another kind fails here.
    EXPECT_EQ(dlg.m_log.WarningCount(), dlg.m_log.Lines().size());
    // An ordinary package must hold the probe in every row, even under a name Windows cannot take.
    // The row's flag decides only for a Global one.
    EXPECT_EQ(Package().contains(row.probe), !global || row.inGlobalPackage);
}

// The result is true in every case, so that rows can join several calls with && and return them as
// their answer to `prepare`.
bool Write(TempTree& tree, const QString& path, const QByteArray& content = "data")
{
    tree.WriteFile(QStringLiteral("src/") + path, content);
    return true;
}

// `target` goes into the link as it stands. A relative one counts from the link's folder:
// "../../Stock" in src/Unit1 leads to Stock beside src.
bool Link(TempTree& tree, const QString& target, const QString& link)
{
    tree.MakeFolder(QStringLiteral("src/") + ParentFolder(link, PathStyle::Posix));
    return MakeLink(target, tree.Path(QStringLiteral("src/") + link));
}

// With 60 more letters this gives a path that only the file makes too long. "Unit1/" is 6, then
// 200, a slash, 60 and ".txt" make 271, and the logged 275 counts 4 more in front. The folder
// alone stays well under 260.
const QString kLong200(200, QLatin1Char('a'));
// 255 is the longest name common Unix file systems take. "Unit1/" and this name make 261, logged
// as 265, so the folder itself is over the limit and a.txt inside it gets no line of its own.
const QString kLong255(255, QLatin1Char('c'));
// The é is one code point here, while in the next name it is an e followed by a combining accent.
// Both look the same but differ in their bytes, so they can lie side by side in one folder.
const QString kNfc = QString::fromUtf8("caf\xC3\xA9.txt");
const QString kNfd = QString::fromUtf8("cafe\xCC\x81.txt");

// Must stay below the strings above, since the rows are built from them when the program starts
// and a file's variables are set up from top to bottom. For a bad name an ordinary copy only
// warns, while a Global one says "left out". Where two names clash, the line is for the one later
// in byte order and names the earlier: Readme.txt is said to differ from README.TXT.
const RecipientCase kRecipientCases[] = {
    {"backslash_name_reads_as_a_path_on_windows",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/..\\..\\evil.bat")); },
     "Unit1/..\\..\\evil.bat", false,
     {QStringLiteral("Warning: %S/Unit1/..\\..\\evil.bat: name not valid on Windows")},
     {QStringLiteral("Warning: left out %S/Unit1/..\\..\\evil.bat: name not valid on Windows")}},
    {"device_folder_is_said_once_for_all_it_holds",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/CON/a.txt")) && Write(tree, QStringLiteral("Unit1/nul.txt")); },
     "Unit1/CON/a.txt", false,
     {QStringLiteral("Warning: %S/Unit1/CON: name not valid on Windows"),
      QStringLiteral("Warning: %S/Unit1/nul.txt: name not valid on Windows")},
     {QStringLiteral("Warning: left out %S/Unit1/CON: name not valid on Windows"),
      QStringLiteral("Warning: left out %S/Unit1/nul.txt: name not valid on Windows")}},
    {"reserved_character_control_character_and_trailing_dot",
     [](TempTree& tree) {
         // Written in another order than the lines are expected in: "notes." comes before the name
         // with the tab in the log, because the copy goes by name and not by the order of
         // creation.
         return Write(tree, QStringLiteral("Unit1/a:b.txt")) && Write(tree, QStringLiteral("Unit1/tab\there"))
                && Write(tree, QStringLiteral("Unit1/notes."));
     },
     "Unit1/notes.", false,
     {QStringLiteral("Warning: %S/Unit1/a:b.txt: name not valid on Windows"),
      QStringLiteral("Warning: %S/Unit1/notes.: name not valid on Windows"),
      QStringLiteral("Warning: %S/Unit1/tab\there: name not valid on Windows")},
     {QStringLiteral("Warning: left out %S/Unit1/a:b.txt: name not valid on Windows"),
      QStringLiteral("Warning: left out %S/Unit1/notes.: name not valid on Windows"),
      QStringLiteral("Warning: left out %S/Unit1/tab\there: name not valid on Windows")}},
    {"bad_name_the_global_filter_drops_anyway",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/what?.css")); },
     "Unit1/what?.css", false,
     {QStringLiteral("Warning: %S/Unit1/what?.css: name not valid on Windows")},
     {}},
    {"names_that_differ_only_by_letter_case",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/Readme.txt")) && Write(tree, QStringLiteral("Unit1/README.TXT")); },
     "Unit1/Readme.txt", true,
     {QStringLiteral("Warning: %S/Unit1/Readme.txt: differs from README.TXT in the same folder only by letter case")},
     {QStringLiteral("Warning: %S/Unit1/Readme.txt: differs from README.TXT in the same folder only by letter case")}},
    {"names_that_differ_only_by_normalisation",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Docs/") + kNfc) && Write(tree, QStringLiteral("Docs/") + kNfd); },
     QStringLiteral("Docs/%1").arg(kNfc).toUtf8(), true,
     {QStringLiteral("Warning: %S/Docs/") + kNfc + QStringLiteral(": differs from ") + kNfd
      + QStringLiteral(" in the same folder only by Unicode normalisation")},
     {QStringLiteral("Warning: %S/Docs/") + kNfc + QStringLiteral(": differs from ") + kNfd
      + QStringLiteral(" in the same folder only by Unicode normalisation")}},
    {"same_names_in_different_folders_are_fine",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/readme.txt")) && Write(tree, QStringLiteral("Unit2/README.txt")); },
     "Unit2/README.txt", true, {}, {}},
    {"file_path_longer_than_windows_takes",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/%1/%2.txt").arg(kLong200, QString(60, QLatin1Char('b')))); },
     QStringLiteral("Unit1/%1/%2.txt").arg(kLong200, QString(60, QLatin1Char('b'))).toUtf8(), true,
     {QStringLiteral("Warning: %S/Unit1/%1/%2.txt: path in the package longer than 260 characters (275)")
          .arg(kLong200, QString(60, QLatin1Char('b')))},
     {QStringLiteral("Warning: %S/Unit1/%1/%2.txt: path in the package longer than 260 characters (275)")
          .arg(kLong200, QString(60, QLatin1Char('b')))}},
    {"folder_path_too_long_is_said_once",
     [](TempTree& tree) { return Write(tree, QStringLiteral("Unit1/%1/a.txt").arg(kLong255)) && Write(tree, QStringLiteral("Unit1/z.txt")); },
     QStringLiteral("Unit1/%1/a.txt").arg(kLong255).toUtf8(), true,
     {QStringLiteral("Warning: %S/Unit1/%1: path in the package longer than 260 characters (265)").arg(kLong255)},
     {QStringLiteral("Warning: %S/Unit1/%1: path in the package longer than 260 characters (265)").arg(kLong255)}},
    {"link_to_a_file_outside",
     [](TempTree& tree) {
         // The file lies beside src and only the link is inside. Both kinds of package still take
         // its content, and the line is there to tell the user so.
         tree.WriteFile(QStringLiteral("Private/key.pem"), "secret");
         return Link(tree, tree.Path(QStringLiteral("Private/key.pem")), QStringLiteral("Unit1/key.pem"));
     },
     "Unit1/key.pem", true,
     {QStringLiteral("Warning: copied from outside the source folder: %S/Unit1/key.pem -> %T/Private/key.pem")},
     {QStringLiteral("Warning: copied from outside the source folder: %S/Unit1/key.pem -> %T/Private/key.pem")}},
    {"link_to_a_folder_outside_is_said_once_and_links_leading_further_out_too",
     [](TempTree& tree) {
         // Docs leads to Library, and that is said once. again.pdf stays within Library and adds
         // nothing, but other.pdf goes on to Elsewhere and gets its own line. Both inner targets
         // are resolved from Library, where the links really lie, and not from src/Docs.
         tree.WriteFile(QStringLiteral("Library/manual.pdf"), "pdf");
         tree.WriteFile(QStringLiteral("Elsewhere/other.pdf"), "pdf");
         return MakeLink(QStringLiteral("manual.pdf"), tree.Path(QStringLiteral("Library/again.pdf")))
                && MakeLink(QStringLiteral("../Elsewhere/other.pdf"), tree.Path(QStringLiteral("Library/other.pdf")))
                && Link(tree, QStringLiteral("../Library"), QStringLiteral("Docs"));
     },
     "Docs/again.pdf", true,
     {QStringLiteral("Warning: copied from outside the source folder: %S/Docs -> %T/Library"),
      QStringLiteral("Warning: copied from outside the source folder: %S/Docs/other.pdf -> %T/Elsewhere/other.pdf")},
     {QStringLiteral("Warning: copied from outside the source folder: %S/Docs -> %T/Library"),
      QStringLiteral("Warning: copied from outside the source folder: %S/Docs/other.pdf -> %T/Elsewhere/other.pdf")}},
    {"links_inside_the_source_are_not_said",
     [](TempTree& tree) {
         // Again leads to Unit1 but does not lie inside it, so this is a second copy of the folder
         // and not a loop. The probe goes through two links, the folder Again and the file
         // same.txt.
         return Write(tree, QStringLiteral("Unit1/notes.txt"))
                && Link(tree, QStringLiteral("notes.txt"), QStringLiteral("Unit1/same.txt"))
                && Link(tree, tree.Path(QStringLiteral("src/Unit1")), QStringLiteral("Again"));
     },
     "Again/same.txt", true, {}, {}},
    {"outside_folder_the_global_filter_drops",
     [](TempTree& tree) {
         // The folder's name alone takes it out of a Global package, so nothing from outside is
         // copied and nothing is logged. An ordinary copy takes it and warns.
         tree.WriteFile(QStringLiteral("Stock/a.png"), "png");
         return Link(tree, QStringLiteral("../../Stock"), QStringLiteral("Unit1/images"));
     },
     "Unit1/images/a.png", false,
     {QStringLiteral("Warning: copied from outside the source folder: %S/Unit1/images -> %T/Stock")},
     {}},
};

// Combine pairs every row with false and true, so each source is copied once in each mode, in a
// fresh fixture.
INSTANTIATE_TEST_SUITE_P(
    Sources, RecipientEntryTest,
    ::testing::Combine(::testing::ValuesIn(kRecipientCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<RecipientCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_global" : "_ordinary");
    });

TEST_F(SiteDataCopyTest, UnreadableFolderFailsAnOrdinaryCopyAndIsLoggedInAGlobalOne)
{
    // Root can list a folder whatever its permission bits say, so the failure this test needs
    // would not occur.
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    tree.WriteFile(QStringLiteral("src/Unit1/Vantora.xml"), "<Vantora/>");
    const QString tiles = tree.WriteFile(QStringLiteral("src/Unit1/Tiles/t_512.dat"), "tile");
    const QString tileFolder = tree.Path(QStringLiteral("src/Unit1/Tiles"));
    // Has to come after the tile is written, since without any permission bits nothing more can be
    // put into the folder or listed from it.
    ASSERT_EQ(::chmod(NativePathBytes(tileFolder).constData(), 0), 0);

    dlg.m_bGlobal = true;
    // Both results are kept and checked only after the permissions are back. A failed assertion in
    // between could leave a folder that the clean-up of the temporary tree cannot enter.
    const bool globalCopied = Copy();
    dlg.m_bGlobal = false;
    const bool ordinaryCopied = Copy();
    ::chmod(NativePathBytes(tileFolder).constData(), 0755);

    EXPECT_TRUE(globalCopied);
    const QString warning =
        QStringLiteral("Warning: left out ") + tileFolder + QStringLiteral(": cannot be read: Permission denied");
    // Checked after both copies, so the one line is the Global copy's. The ordinary copy tells of
    // the same folder by its result and adds no line.
    EXPECT_EQ(dlg.m_log.Lines(), QStringList{warning});
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Unit1/Tiles")));
    EXPECT_FALSE(ordinaryCopied);
    EXPECT_EQ(dlg.m_log.WarningCount(), 1);
}
#endif

// A host whose user asks to stop once the copy has reported `stopAfter` bytes, or once the
// copy's workers have read `stopAfterFiles` files: the workers copy ahead of the reports.
class StoppingHost : public ScriptedHost {
public:
    void ReportWork(const WorkProgress& work) override
    {
        // Other phases report figures of their own. Taking those in could trigger the stop before
        // the copy begins, or overwrite the total the test looks at.
        if (work.phase == WorkPhase::Copying) {
            copied = work.done;
            copyTotal = work.total;
        }
    }
    bool StopRequested() const override
    {
        // Asked from several threads while the counters move, so it only reads. Once a limit is
        // reached it stays reached, as filesRead only grows.
        return copied >= stopAfter || filesRead >= stopAfterFiles;
    }

    // Both limits start at the largest value of their type, so a test that sets only one of them
    // is not stopped by the other.
    quint64 stopAfter = ~quint64(0);
    int stopAfterFiles = std::numeric_limits<int>::max();
    // Written by the walking thread, read by the copy's workers when they ask about a stop.
    std::atomic<quint64> copied{0};
    // Counted by the workers as they read.
    std::atomic<int> filesRead{0};
    // A plain number will do, because no worker reads it and the test looks at it only after the
    // run has returned.
    quint64 copyTotal = 0;
};

class StoppedCopyTest : public ::testing::TestWithParam<bool> {
protected:
    // The hook is global and holds a reference to a host that lives in the test's body. Left in
    // place, it would count into a dead object in the next test. Clearing it here works even if an
    // assertion ends the body early.
    void TearDown() override { SetContentReadHook({}); }
};

TEST_P(StoppedCopyTest, EndsTheRunAsStoppedWithoutAMessage)
{
    TempTree tree;
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    // 400 tiles of 1000 bytes make 400000 bytes, far more than either limit below, so there is
    // plenty left to copy when the stop is asked for. The "_512" in their names keeps the Global
    // filter from dropping them.
    constexpr int kTiles = 400;
    for (int i = 0; i < kTiles; ++i)
        tree.WriteFile(QStringLiteral("src/Unit1/Cubes/t%1_512.dat").arg(i), QByteArray(1000, 't'));
    StoppingHost host;
    host.sourceField = tree.Path(QStringLiteral("src"));
    host.packageField = tree.MakeFolder(QStringLiteral("out"));
    // Worth five tiles. This is the limit that stops a Global copy, which lists the tiles without
    // reading them and so hardly moves the file count.
    host.stopAfter = 5000;
    host.stopAfterFiles = 5;
    // Set before the run starts. The workers call it from their own threads, which is why
    // filesRead is atomic.
    SetContentReadHook([&host](const QByteArray&) { ++host.filesRead; });
    CFerroloDlg dlg(host);
    dlg.m_bGlobal = GetParam();
    tree.MakeFolder(QStringLiteral("out/Package/src"));  // as the input checks leave it

    EXPECT_FALSE(dlg.RunPacking());
    // A failed run could return false as well, so the outcome is what shows that it ended because
    // the user asked.
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Cancelled);
    EXPECT_TRUE(host.messages.isEmpty()) << host.MessageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(host.copied, kTiles * 1000u);
    // The total is what the measure's walk recorded for the copy; an ordinary copy's workers
    // stop after a few files, a Global copy lists the tiles without reading them.
    EXPECT_GT(host.copyTotal, kTiles * 1000u);
    // Each mode is held to the limit that stops it. An ordinary copy can stop on the files its
    // workers have read before 5000 bytes are reported, so no lower bound on the bytes would hold
    // for it.
    if (GetParam())
        EXPECT_GE(host.copied, 5000u);
    else
        EXPECT_LT(host.filesRead, kTiles);
}

INSTANTIATE_TEST_SUITE_P(Modes, StoppedCopyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

} // namespace
