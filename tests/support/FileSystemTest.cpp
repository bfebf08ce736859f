// The file-system helpers against real folder trees: sizes and counts, deleting and copying
// trees that hold links (which must never be followed), listing, entry and pattern tests.
#include "support/FileSystem.h"
#include "support/FolderMeasure.h"
#include "support/ReplacingWrite.h"

#include "common/CopyFileTo.h"
#include "common/FileLinks.h"
#include "common/TempTree.h"
#include "platform/SystemServices.h"
#include "support/ErrorRecord.h"
#include "support/WorkerThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Replaces the whole permission set of the path with the given bits. An error lands in ec and is
// dropped, so a refused change shows up as a failed expectation in the test that counted on it,
// not here.
void SetPermissions(const QString& path, fs::perms perms)
{
    std::error_code ec;
    fs::permissions(ToFsPath(path), perms, ec);
}

// Takes the list by value, so the caller's own list keeps its order. It lets a test compare a
// listing without depending on the order in which the file system hands entries out.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The path mixes accented Latin, Japanese and a character beyond U+FFFF. A QString holds that last
// one as two UTF-16 units, so a conversion that went unit by unit instead of by character would
// break it.
TEST(PathConversion, KeepsTextOutsideAsciiBothWays)
{
    const QString path = QStringLiteral("/tmp/Fähre/日本/naïve.xml \U0001F600");
    EXPECT_EQ(FromFsPath(ToFsPath(path)), path);
    EXPECT_EQ(DisplayPath(path), path);
}

#ifndef Q_OS_WIN
// Names that are not UTF-8: each row's bytes must come back from the path text unchanged,
// and show with U+FFFD where a byte is not UTF-8.
struct NativeNameCase {
    // Becomes the suffix of the test's name, so it has to be unique among the rows and hold
    // letters, digits and underscores, which is what GoogleTest accepts.
    const char* name;
    // The raw name as a POSIX file system stores it. It is a byte string, not text, because most
    // rows have no valid UTF-8 reading.
    QByteArray bytes;
    const char* shown;  // UTF-8
};

class NativeNameTest : public ::testing::TestWithParam<NativeNameCase> {};

// Takes the bytes into text and back by two routes, through fs::path and through the native-byte
// helpers, and requires both to agree. The text is therefore a lossless carrier of the name, while
// DisplayPath gives the readable form, in which bad bytes are already replaced and which cannot be
// turned back into the name.
TEST_P(NativeNameTest, BytesSurviveThePathTextAndShowReadably)
{
    const QByteArray bytes = GetParam().bytes;
    const QString text = FromFsPath(fs::path(bytes.toStdString()));
    EXPECT_EQ(ToFsPath(text).native(), bytes.toStdString());
    EXPECT_EQ(NativePathBytes(text), bytes);
    EXPECT_EQ(PathFromNativeBytes(bytes), text);
    EXPECT_EQ(DisplayPath(text), QString::fromUtf8(GetParam().shown));
}

// One U+FFFD is expected for each bad byte, not one for each bad sequence: the two-byte overlong
// slash shows as two, the three-byte surrogate as three. The overlong row also guards against a
// lax decoder that would read those bytes as a real path separator. Literals such as "a\x80" "b"
// are split because b is a hex digit and would otherwise be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NativeNameTest,
    ::testing::Values(
        NativeNameCase{"latin1_letter", QByteArray("/d/caf\xE9.xml"), "/d/caf\xEF\xBF\xBD.xml"},
        NativeNameCase{"lone_continuation", QByteArray("a\x80" "b"), "a\xEF\xBF\xBD" "b"},
        NativeNameCase{"overlong_slash", QByteArray("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        NativeNameCase{"encoded_surrogate", QByteArray("\xED\xB2\x80"),
                       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        NativeNameCase{"cut_sequence_at_end", QByteArray("x\xE2\x82"), "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        NativeNameCase{"valid_utf8_untouched", QByteArray("F\xC3\xA4hre/\xF0\x9F\x98\x80"),
                       "F\xC3\xA4hre/\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<NativeNameCase>& info) { return std::string(info.param.name); });
#endif

// ---------------------------------------------------------------------------------------------
// MeasureFolder

class MeasureFolderTest : public ::testing::Test {
protected:
    TempTree tree;
    // The outputs start at 99 so that a test can tell a zero that was written from a value that
    // was left alone. Expecting 0 proves the call stored it; expecting 99 proves the call did not
    // touch it.
    quint64 size = 99;
    int folders = 99;
    int files = 99;
};

// An empty folder is a success with nothing in it, unlike a missing one, which gives the same
// zeroes but returns false.
TEST_F(MeasureFolderTest, EmptyFolderMeasuresZeroAndSucceeds)
{
    const QString root = tree.MakeFolder(QStringLiteral("empty"));
    EXPECT_TRUE(MeasureFolder(root, true, true, &size, &folders, &files));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(files, 0);
}

// The measured folder itself is not counted: sub, sub/deeper and emptySub make 3 folders. The
// sizes are 3 + 5 + 0 = 8, and the empty file still counts as one of the 3 files.
TEST_F(MeasureFolderTest, RecursiveWalkAddsEveryFileAndCountsEveryFolder)
{
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    tree.WriteFile(QStringLiteral("r/sub/b.bin"), "12345");
    tree.WriteFile(QStringLiteral("r/sub/deeper/empty.bin"), "");
    tree.MakeFolder(QStringLiteral("r/emptySub"));

    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size, &folders, &files));
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(folders, 3);
    EXPECT_EQ(files, 3);
}

// The folder's own sub-folders are measured on two threads: the totals are those of one walk,
// with the files beside them, a sub-folder reached through a link and a loop among them.
// With the measure's helper threads, and with none to be had (the calling thread then walks
// every sub-folder itself).
class MeasureSubFoldersTest : public MeasureFolderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MeasureSubFoldersTest, ManySubFoldersAddUpAsOneWalk)
{
    // Lives until the end of the test when it is set up, so the whole measure runs while thread
    // starts fail. The optional lets the same test body run with and without it.
    std::optional<CFailingThreadStarts> noThreads;
    if (!GetParam())
        noThreads.emplace();
    quint64 expectedSize = 0;
    // Site n gets n + 1 tiles, so the sub-folders carry uneven loads, and the tiles come to 1 + 2
    // + ... + 12 = 78 files.
    for (int site = 0; site < 12; ++site) {
        for (int tile = 0; tile <= site; ++tile) {
            // Gives each tile a size of its own, from 1 byte (site 0, tile 0) to 1112 bytes (site
            // 11, tile 11). A tile that was skipped or measured twice by the threads would
            // therefore change the total.
            const QByteArray content(site * 100 + tile + 1, 't');
            tree.WriteFile(QStringLiteral("r/Site%1/Cubes/t%2.dat").arg(site).arg(tile), content);
            expectedSize += quint64(content.size());
        }
    }
    tree.WriteFile(QStringLiteral("r/SiteMap.htm"), "1234567");
    tree.WriteFile(QStringLiteral("outside/doc.pdf"), QByteArray(1000, 'd'));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("r/Docs"))));
    // Leads from inside one sub-folder back to the measured folder. Following it would count the
    // other sites again, so it must add neither a folder nor a file to the sums below.
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("r")), tree.Path(QStringLiteral("r/Site3/up"))));
    std::vector<quint64> reported;

    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size, &folders, &files,
                              CStopToken::Never(), [&reported](quint64 measured) {
                                  // Appends without a lock, which holds only as long as the
                                  // callback runs on the thread that called MeasureFolder.
                                  reported.push_back(measured);
                              }));
    // The tiles, plus 7 bytes of SiteMap.htm beside the sub-folders, plus 1000 bytes of doc.pdf
    // reached through the Docs link.
    EXPECT_EQ(size, expectedSize + 7 + 1000);
    // Each of the 12 sites counts itself and its Cubes folder, which makes 24; the linked Docs
    // folder is the 25th. The loop link is not among them.
    EXPECT_EQ(folders, 12 * 2 + 1);
    // The 78 tiles, SiteMap.htm and the linked doc.pdf.
    EXPECT_EQ(files, 78 + 2);
    // Reports come from the calling thread only and never go back.
    ASSERT_FALSE(reported.empty());
    // Equal neighbours pass this check, so a report may repeat a value but not fall below an
    // earlier one.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // The bound is the file total, 78 + 2 = 80. The last report may come before the walk has
    // ended, so it need not reach that total, but it must not pass it.
    EXPECT_LE(reported.back(), 80u);
}

// Bool() runs the test for false and for true; the name generator turns these into "none" and
// "helpers", so a failure tells which threading mode broke.
INSTANTIATE_TEST_SUITE_P(Threads, MeasureSubFoldersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("helpers") : std::string("none");
                         });

// A size of zero does not mean that nothing is there: the counts still report one sub-folder and
// two files, and the call succeeds.
TEST_F(MeasureFolderTest, FolderOfEmptyEntriesMeasuresZeroButCountsThem)
{
    tree.WriteFile(QStringLiteral("r/empty1"), "");
    tree.WriteFile(QStringLiteral("r/sub/empty2"), "");

    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, true, &size, &folders, &files));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 2);
}

// Without recursion the sub-folder is passed over completely. Its 5 bytes are missing from the
// size, and the folder itself is not counted although it lies directly in r.
TEST_F(MeasureFolderTest, WithoutRecursionOnlyOwnFilesAreMeasured)
{
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    tree.WriteFile(QStringLiteral("r/sub/b.bin"), "12345");

    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), false, false, &size, &folders, &files));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(files, 1);
}

// Size is the one output that must be given. The two counts can be left off the call, and the size
// still comes out in full.
TEST_F(MeasureFolderTest, CountOutputsMayBeAbsent)
{
    tree.WriteFile(QStringLiteral("r/a.bin"), "abcd");
    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size));
    EXPECT_EQ(size, 4u);
}

// The refusal has to come before any output is touched, which is why the counts keep their
// starting 99. The next test shows the other kind of failure, where the outputs are reset to zero.
TEST_F(MeasureFolderTest, MissingSizeOutputFailsAndWritesNothing)
{
    tree.WriteFile(QStringLiteral("r/a.bin"), "abcd");
    EXPECT_FALSE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, nullptr, &folders, &files));
    EXPECT_EQ(folders, 99);
    EXPECT_EQ(files, 99);
}

// A caller that ignores the result must not go on with figures from an earlier measure, so all
// three outputs are overwritten even though the call fails.
TEST_F(MeasureFolderTest, MissingFolderFailsWithZeroes)
{
    EXPECT_FALSE(MeasureFolder(tree.Path(QStringLiteral("nothing")), true, true, &size, &folders, &files));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(files, 0);
}

// The loop link is left out as if it were not there: folders is 1 for sub alone, files is 1 for
// a.bin. It is no error either, so the result stays true.
TEST_F(MeasureFolderTest, LinkLoopCountsNothingAndIsNotEntered)
{
    tree.WriteFile(QStringLiteral("r/sub/a.bin"), "abc");
    const QString target = tree.Path(QStringLiteral("r"));
    ASSERT_TRUE(MakeLink(target, tree.Path(QStringLiteral("r/sub/loop"))));

    EXPECT_TRUE(MeasureFolder(target, true, false, &size, &folders, &files));
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(size, 3u);
}

TEST_F(MeasureFolderTest, LinksCountAsWhatTheyPointTo)
{
    // The copy takes a link's content, so the space check must count it.
    tree.WriteFile(QStringLiteral("outside/big.bin"), QByteArray(100000, 'x'));
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("r/link"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("r/a.bin")), tree.Path(QStringLiteral("r/file-link"))));
    // Its target does not exist, so there is no content to copy. It adds to neither the size nor
    // the counts and does not make the measure fail.
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("gone")), tree.Path(QStringLiteral("r/dangling"))));

    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size, &folders, &files));
    // 100000 bytes behind the folder link, 3 for a.bin and 3 more for the link to it. A file that
    // can be reached twice counts twice, because a copy would write it twice.
    EXPECT_EQ(size, 100006u);
    // The folder link counts as a folder. The three files are big.bin, a.bin and file-link.
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(files, 3);
}

TEST_F(MeasureFolderTest, FolderAskedForThroughALinkIsMeasured)
{
    // A source or package folder may itself be a link to another disk.
    tree.WriteFile(QStringLiteral("real/a.bin"), "abc");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("real")), tree.Path(QStringLiteral("alias"))));
    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("alias")), true, false, &size, &folders, &files));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(files, 1);
}

TEST_F(MeasureFolderTest, UnsearchableSubFolderMeasuredLastMakesResultFalse)
{
    // Root can open the folder whatever its permission bits say, so the failure this test needs
    // would not happen.
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    const QString locked = tree.MakeFolder(QStringLiteral("r/locked"));
    tree.WriteFile(QStringLiteral("r/locked/a.bin"), "abc");
    // With no rights at all the folder can be neither listed nor entered, so its 3 bytes stay out
    // of reach. What could not be read must make the result false, even when it is the last thing
    // the walk meets.
    SetPermissions(locked, fs::perms::none);

    EXPECT_FALSE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size, &folders, &files));
    EXPECT_EQ(size, 0u);
    // Left out like every entry that cannot be read: not counted either.
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(files, 0);
    // Gives the rights back so that the folder can be opened and emptied again when the test's
    // tree is cleared away.
    SetPermissions(locked, fs::perms::owner_all);
}

TEST_F(MeasureFolderTest, QuickDriveOnRootGivesUsedSpaceWithoutCounts)
{
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    quint64 used = 0;
    // Asks the file system for the used space first, as the figure to compare with. Without it the
    // test has nothing to check against, hence the ASSERT.
    ASSERT_TRUE(QueryUsedBytes(root, used));

    // On the root of a drive the third argument asks for the used space of the whole file system
    // in place of a walk. Nothing is walked, so there are no folders or files to count and both
    // come back as 0.
    EXPECT_TRUE(MeasureFolder(root, true, true, &size, &folders, &files));
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(files, 0);
    // Other processes may write meanwhile; the figure is the file system's, not a walk's.
    EXPECT_NEAR(static_cast<double>(size), static_cast<double>(used), 64.0 * 1024 * 1024);
}

// The same flag on a folder that is no drive root must still lead to a real walk. Otherwise the
// call would give the used space of the whole disk instead of 3 bytes.
TEST_F(MeasureFolderTest, QuickDriveFlagDoesNotShortcutAnOrdinaryFolder)
{
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    EXPECT_TRUE(MeasureFolder(tree.Path(QStringLiteral("r")), true, true, &size, &folders, &files));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(files, 1);
}

// ---------------------------------------------------------------------------------------------
// DeleteFolderTree and DeletePath

TEST(DeleteFolderTree, RemovesNestedTreeAndItself)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    tree.WriteFile(QStringLiteral("r/sub/deeper/b.bin"), "b");
    tree.MakeFolder(QStringLiteral("r/emptySub"));

    EXPECT_TRUE(DeleteFolderTree(tree.Path(QStringLiteral("r"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("r")));
}

// A missing folder is reported as a failure, not as work already done, so a caller that does not
// mind has to check for the folder first.
TEST(DeleteFolderTree, MissingFolderGivesFalse)
{
    TempTree tree;
    EXPECT_FALSE(DeleteFolderTree(tree.Path(QStringLiteral("nothing"))));
}

// The name given must be a folder. A plain file is refused and keeps its content; DeletePath is
// the call that takes either kind.
TEST(DeleteFolderTree, PlainFileIsNotAFolderAndStays)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("file.txt"), "keep");
    EXPECT_FALSE(DeleteFolderTree(tree.Path(QStringLiteral("file.txt"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("file.txt")), QByteArray("keep"));
}

// The link points at the folder being deleted. Entering it would lead round in circles, while
// removing it as an entry lets sub, and then r, become empty and go.
TEST(DeleteFolderTree, LinkLoopIsRemovedNotFollowed)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("r/sub/a.bin"), "abc");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("r")), tree.Path(QStringLiteral("r/sub/loop"))));

    EXPECT_TRUE(DeleteFolderTree(tree.Path(QStringLiteral("r"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("r")));
}

// Holds one link to a folder and one to a file, since each could be followed in its own way: by
// walking into the folder, or by acting on the target file. The outside files are read back to
// show that their content survived, not just their names.
TEST(DeleteFolderTree, LinkToOutsideFolderIsRemovedAndOutsideStays)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("outside/precious.txt"), "data");
    tree.WriteFile(QStringLiteral("outside/sub/more.txt"), "more");
    tree.WriteFile(QStringLiteral("package/a.bin"), "abc");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("package/link"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside/precious.txt")),
                         tree.Path(QStringLiteral("package/fileLink"))));

    EXPECT_TRUE(DeleteFolderTree(tree.Path(QStringLiteral("package"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("package")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("outside/precious.txt")), QByteArray("data"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("outside/sub/more.txt")), QByteArray("more"));
}

// The rule about links covers the starting path too: the alias goes, the call reports success, and
// the folder it led to keeps its file.
TEST(DeleteFolderTree, FolderThatIsALinkLosesOnlyTheLink)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("real/precious.txt"), "data");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("real")), tree.Path(QStringLiteral("alias"))));

    EXPECT_TRUE(DeleteFolderTree(tree.Path(QStringLiteral("alias"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("alias")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("real/precious.txt")), QByteArray("data"));
}

// Deleting does not stop at the first failure. The stuck file keeps locked, sub and r in place
// because they are not empty, while a.bin and the folder other are still removed. False therefore
// means that something is left, not that nothing was done.
TEST(DeleteFolderTree, UnremovableEntryStaysWithItsFoldersAndTheRestGoes)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    TempTree tree;
    tree.WriteFile(QStringLiteral("r/a.bin"), "a");
    tree.WriteFile(QStringLiteral("r/other/b.bin"), "b");
    tree.WriteFile(QStringLiteral("r/sub/locked/stuck.bin"), "stuck");
    const QString locked = tree.Path(QStringLiteral("r/sub/locked"));
    // A folder without write permission keeps its entries.
    SetPermissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_FALSE(DeleteFolderTree(tree.Path(QStringLiteral("r"))));
    EXPECT_TRUE(tree.Exists(QStringLiteral("r/sub/locked/stuck.bin")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("r/a.bin")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("r/other")));
    SetPermissions(locked, fs::perms::owner_all);
}

// One call serves both kinds: a single file, and a folder with everything below it.
TEST(DeletePath, RemovesFileOrWholeFolder)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("f.txt"), "x");
    tree.WriteFile(QStringLiteral("d/sub/g.txt"), "y");

    EXPECT_TRUE(DeletePath(tree.Path(QStringLiteral("f.txt"))));
    EXPECT_TRUE(DeletePath(tree.Path(QStringLiteral("d"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("f.txt")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("d")));
}

TEST(DeletePath, MissingPathGivesFalse)
{
    TempTree tree;
    EXPECT_FALSE(DeletePath(tree.Path(QStringLiteral("nothing"))));
}

// The dangling link is the hard case: an existence check that follows links would call it missing
// and leave it behind. The link inside the package shows that the rule also holds further down the
// tree.
TEST(DeletePath, LinksAreRemovedAsThemselves)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("outside/precious.txt"), "data");
    tree.WriteFile(QStringLiteral("package/a.bin"), "abc");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("package/link"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("gone")), tree.Path(QStringLiteral("dangling"))));

    EXPECT_TRUE(DeletePath(tree.Path(QStringLiteral("dangling"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("dangling")));
    EXPECT_TRUE(DeletePath(tree.Path(QStringLiteral("package"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("package")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("outside/precious.txt")), QByteArray("data"));
}

// The failure of one entry deep in the folder must reach the caller of DeletePath, and the
// removable file beside it must be gone all the same.
TEST(DeletePath, FalseWhenSomethingStays)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    TempTree tree;
    tree.WriteFile(QStringLiteral("d/locked/stuck.bin"), "stuck");
    tree.WriteFile(QStringLiteral("d/free.bin"), "free");
    const QString locked = tree.Path(QStringLiteral("d/locked"));
    SetPermissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_FALSE(DeletePath(tree.Path(QStringLiteral("d"))));
    EXPECT_TRUE(tree.Exists(QStringLiteral("d/locked/stuck.bin")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("d/free.bin")));
    SetPermissions(locked, fs::perms::owner_all);
}

// ---------------------------------------------------------------------------------------------
// CopyFileTo and RenamePath

TEST(CopyFileTo, CopiesFileToFullDestinationPath)
{
    TempTree tree;
    const QString source = tree.WriteFile(QStringLiteral("src/a.bin"), "payload");
    tree.MakeFolder(QStringLiteral("dst"));

    EXPECT_TRUE(CopyFileTo(source, tree.Path(QStringLiteral("dst/renamed.bin"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/renamed.bin")), QByteArray("payload"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("src/a.bin")), QByteArray("payload"));
}

// The old content is longer than the new (14 bytes against 3), so a copy that wrote over the start
// without cutting the file would leave a tail of old text.
TEST(CopyFileTo, ReplacesExistingFileWithoutAsking)
{
    TempTree tree;
    const QString source = tree.WriteFile(QStringLiteral("a.bin"), "new");
    const QString destination = tree.WriteFile(QStringLiteral("b.bin"), "old and longer");

    EXPECT_TRUE(CopyFileTo(source, destination));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("b.bin")), QByteArray("new"));
}

// For a folder, too, the destination names the copy itself, so src/Site becomes dst/Site and not
// dst/Site/Site. Files of the same name are replaced, files that exist only at the destination
// stay, and empty folders are created as well.
TEST(CopyFileTo, CopiesFolderWithEverythingInItAndMergesIntoExisting)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/Site/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/Site/images/a.png"), "png");
    tree.WriteFile(QStringLiteral("src/Site/images/deep/b.dat"), QByteArray(70000, 'd'));
    tree.MakeFolder(QStringLiteral("src/Site/empty"));
    tree.WriteFile(QStringLiteral("dst/Site/Vantora.xml"), "stale");
    tree.WriteFile(QStringLiteral("dst/Site/kept.txt"), "kept");

    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src/Site")), tree.Path(QStringLiteral("dst/Site"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/Site/Vantora.xml")), QByteArray("<Vantora/>"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/Site/images/a.png")), QByteArray("png"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/Site/images/deep/b.dat")), QByteArray(70000, 'd'));
    EXPECT_TRUE(QFileInfo(tree.Path(QStringLiteral("dst/Site/empty"))).isDir());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/Site/kept.txt")), QByteArray("kept"));
}

TEST(CopyFileTo, ReportsProgressForEveryFileOfAFolder)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/Site/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/Site/Cubes/a.jpg"), "jpg");
    tree.WriteFile(QStringLiteral("src/Site/Cubes/deep/b.dat"), QByteArray(70000, 'd'));
    quint64 last = 0;
    int calls = 0;
    // The callback receives the running total for the whole folder, not the bytes of one file.
    // That is why the last value must equal 70000 + 10 + 3, and why there must be at least one
    // call for each of the three files.
    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src/Site")), tree.Path(QStringLiteral("dst")),
                           CStopToken::Never(), [&](quint64 bytes) {
                               ++calls;
                               last = bytes;
                           }));
    EXPECT_GE(calls, 3);
    EXPECT_EQ(last, 70000u + 10u + 3u);
}

#ifndef Q_OS_WIN
TEST(CopyFileTo, PipeInTheSourceIsLeftOutInsteadOfBlockingTheCopy)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/Site/Vantora.xml"), "<Vantora/>");
    // Opening a pipe for reading waits until someone opens it for writing. Nobody does here, so a
    // copy that tried to read it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(tree.Path(QStringLiteral("src/Site/pipe")).toUtf8().constData(), 0600), 0);
    // Leaving the pipe out does not count as a failure: the folder copy still reports success.
    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src/Site")), tree.Path(QStringLiteral("dst"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/Vantora.xml")), QByteArray("<Vantora/>"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("dst/pipe")));
    // Asked for by name, a pipe is no file to copy.
    EXPECT_FALSE(CopyFileContent(tree.Path(QStringLiteral("src/Site/pipe")), tree.Path(QStringLiteral("p"))));
}
#endif

TEST(CopyFileContent, StoppedCopyLeavesTheEarlierFileWholeAndNothingBeside)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("big.bin"), QByteArray(3 * 1024 * 1024, 'b'));
    tree.WriteFile(QStringLiteral("out/big.bin"), "earlier");
    CStopToken stop;
    // The stop is requested before the copy begins, so the outcome does not depend on timing.
    stop.Request();

    EXPECT_FALSE(CopyFileContent(tree.Path(QStringLiteral("big.bin")),
                                 tree.Path(QStringLiteral("out/big.bin")), stop));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/big.bin")), QByteArray("earlier"));
    // Compares the complete listing of the folder, so a half-written or temporary file under
    // whatever name would show up here.
    EXPECT_EQ(ListEntryNames(tree.Path(QStringLiteral("out"))), QStringList{QStringLiteral("big.bin")});
}

TEST(CopyFileTo, LinksArriveAsTheirContentAndALoopIsLeftOut)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.bin"), "abc");
    tree.WriteFile(QStringLiteral("shared/doc.txt"), "doc");
    // A relative target is resolved from the folder that holds the link, so ".." in src leads to
    // the root of the test's tree. That root holds src, and dst as well, so following the link
    // would copy the source into itself and the copy along with it.
    ASSERT_TRUE(MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("src/loop"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("a.bin"), tree.Path(QStringLiteral("src/relative.bin"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("shared")), tree.Path(QStringLiteral("src/docs"))));

    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/a.bin")), QByteArray("abc"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/relative.bin")), QByteArray("abc"));
    // The target "a.bin" would also resolve inside dst, so reading the right content does not
    // prove a real file. This check rules out a link that was merely copied as a link.
    EXPECT_FALSE(IsLink(tree.Path(QStringLiteral("dst/relative.bin"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/docs/doc.txt")), QByteArray("doc"));
    EXPECT_FALSE(IsLink(tree.Path(QStringLiteral("dst/docs"))));
    // The loop leads back into the source's own ancestors: nothing arrives for it.
    EXPECT_FALSE(tree.Exists(QStringLiteral("dst/loop")));
    // Copying again merges into what the first copy made.
    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst"))));
}

// Opening the destination for writing would follow the link and overwrite outside.txt. The link
// has to be replaced by a file of its own, which leaves the target's content as it was.
TEST(CopyFileTo, DoesNotWriteThroughALinkAtTheDestination)
{
    TempTree tree;
    const QString source = tree.WriteFile(QStringLiteral("src.bin"), "new");
    tree.WriteFile(QStringLiteral("outside.txt"), "precious");
    const QString destination = tree.Path(QStringLiteral("dst.bin"));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside.txt")), destination));

    EXPECT_TRUE(CopyFileTo(source, destination));
    EXPECT_FALSE(IsLink(destination));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst.bin")), QByteArray("new"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("outside.txt")), QByteArray("precious"));
}

// The failure must show before anything is created, so no empty destination is left behind.
TEST(CopyFileTo, MissingSourceFails)
{
    TempTree tree;
    EXPECT_FALSE(CopyFileTo(tree.Path(QStringLiteral("nothing")), tree.Path(QStringLiteral("dst"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("dst")));
}

// The copy does not create the folders above the destination file; the caller has to make them
// first.
TEST(CopyFileTo, MissingDestinationFolderFails)
{
    TempTree tree;
    const QString source = tree.WriteFile(QStringLiteral("a.bin"), "abc");
    EXPECT_FALSE(CopyFileTo(source, tree.Path(QStringLiteral("no/such/folder/a.bin"))));
}

// Files and folders are renamed alike, and a folder keeps its content on the way.
TEST(RenamePath, MovesEntryToNewPath)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("_tmp.xslt"), "patched");
    tree.WriteFile(QStringLiteral("d/inner.txt"), "inner");

    EXPECT_TRUE(RenamePath(tree.Path(QStringLiteral("_tmp.xslt")), tree.Path(QStringLiteral("page.xslt"))));
    EXPECT_TRUE(RenamePath(tree.Path(QStringLiteral("d")), tree.Path(QStringLiteral("e"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("page.xslt")), QByteArray("patched"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("e/inner.txt")), QByteArray("inner"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("_tmp.xslt")));
}

TEST(RenamePath, MissingEntryFailsAndSaysWhy)
{
    TempTree tree;
    const QString missing = tree.Path(QStringLiteral("nothing"));
    ErrorRecord failure;
    EXPECT_FALSE(RenamePath(missing, tree.Path(QStringLiteral("other")), &failure));
    // The record names the entry that was to be renamed, not the new path, and gives the system's
    // own reason.
    EXPECT_EQ(failure.Text(), QStringLiteral("cannot rename ") + missing
                                  + QStringLiteral(": No such file or directory"));
}

// This call handles single entries and refuses a folder, even an empty one. The same record is
// passed to both calls, so the second text also shows that a new failure replaces the earlier one
// instead of adding to it.
TEST(DeleteFileEntry, EntryThatStaysSaysWhy)
{
    TempTree tree;
    const QString folder = tree.MakeFolder(QStringLiteral("d"));
    const QString missing = tree.Path(QStringLiteral("nothing"));
    ErrorRecord failure;
    EXPECT_FALSE(DeleteFileEntry(folder, &failure));
    EXPECT_EQ(failure.Text(), QStringLiteral("cannot delete ") + folder + QStringLiteral(": Is a directory"));
    EXPECT_TRUE(tree.Exists(QStringLiteral("d")));
    EXPECT_FALSE(DeleteFileEntry(missing, &failure));
    EXPECT_EQ(failure.Text(),
              QStringLiteral("cannot delete ") + missing + QStringLiteral(": No such file or directory"));
}

// ---------------------------------------------------------------------------------------------
// ListSubFolders and FolderHasEntry

TEST(ListSubFolders, ListsImmediateSubFoldersAsTheCopyTakesThemAsFullPaths)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/file.txt"), "x");
    tree.MakeFolder(QStringLiteral("src/Unit1/deeper"));
    tree.MakeFolder(QStringLiteral("src/Unit2"));
    tree.MakeFolder(QStringLiteral("elsewhere"));
    // A link to a folder is the folder it leads to; a link back up would be a loop.
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("elsewhere")), tree.Path(QStringLiteral("src/linked"))));
    ASSERT_TRUE(MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("src/up"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("gone"), tree.Path(QStringLiteral("src/dangling"))));

    // Starts with an entry that does not belong there, to show that the call replaces the list
    // rather than appending to it.
    QStringList folders = {QStringLiteral("stale")};
    // Unit1, Unit2 and linked. Left out are the plain file, the folder deeper inside Unit1, the
    // link back up and the link that leads nowhere.
    EXPECT_EQ(ListSubFolders(tree.Path(QStringLiteral("src")), folders), 3);
    // The linked folder is listed under its own path inside src, not under the path it leads to.
    EXPECT_EQ(Sorted(folders),
              QStringList({tree.Path(QStringLiteral("src/Unit1")), tree.Path(QStringLiteral("src/Unit2")),
                           tree.Path(QStringLiteral("src/linked"))}));
}

TEST(ListSubFolders, FolderOfFilesOrMissingFolderGivesNone)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("files/a.txt"), "a");
    QStringList folders = {QStringLiteral("stale")};

    EXPECT_EQ(ListSubFolders(tree.Path(QStringLiteral("files")), folders), 0);
    EXPECT_TRUE(folders.isEmpty());
    // Filled again because the first call emptied the list; otherwise the second check would pass
    // without the call doing anything.
    folders = QStringList{QStringLiteral("stale")};
    // A missing folder gives the same answer as one without sub-folders, so the result cannot be
    // used to tell whether the folder exists.
    EXPECT_EQ(ListSubFolders(tree.Path(QStringLiteral("missing")), folders), 0);
    EXPECT_TRUE(folders.isEmpty());
}

struct EntryCase {
    const char* label;
    const char* name;
    bool expected;
};

class FolderHasEntryTest : public ::testing::TestWithParam<EntryCase> {
};

TEST_P(FolderHasEntryTest, MatchesExactNameOfAnyEntryKind)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("site/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("site/cubemapmeta.xml"), "<x/>");
    tree.MakeFolder(QStringLiteral("site/images"));
    tree.WriteFile(QStringLiteral("site/images/inner.png"), "png");
    // The result is not checked here; if the link could not be made, the DanglingLink row would
    // fail.
    MakeLink(tree.Path(QStringLiteral("gone")), tree.Path(QStringLiteral("site/dangling")));

    EXPECT_EQ(FolderHasEntry(tree.Path(QStringLiteral("site")), QString::fromUtf8(GetParam().name)),
              GetParam().expected);
}

// Several rows would be true for a plain "does folder/name exist" test: ".", ".." and the empty
// name all lead to a real folder, and inner.png exists one level down. The match must be against
// the names of the folder's own entries. The other spelling of cubemapmeta.xml must fail as well,
// since letter case counts.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderHasEntryTest,
    ::testing::Values(EntryCase{"File", "Vantora.xml", true},
                      EntryCase{"Folder", "images", true},
                      EntryCase{"DanglingLink", "dangling", true},
                      EntryCase{"OtherLetterCase", "CubeMapMeta.xml", false},
                      EntryCase{"Missing", "markup.xml", false},
                      EntryCase{"EntryOfASubFolder", "inner.png", false},
                      EntryCase{"Dot", ".", false},
                      EntryCase{"DotDot", "..", false},
                      EntryCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

TEST(FolderHasEntry, MissingFolderHoldsNothing)
{
    TempTree tree;
    EXPECT_FALSE(FolderHasEntry(tree.Path(QStringLiteral("missing")), QStringLiteral("Vantora.xml")));
}

// ---------------------------------------------------------------------------------------------
// PathExists

struct ExistsCase {
    const char* label;
    // Written with forward slashes; the test turns them into the platform's separator. It may end
    // in a separator or hold wildcards.
    const char* relative;
    bool expected;
};

class PathExistsTest : public ::testing::TestWithParam<ExistsCase> {
};

TEST_P(PathExistsTest, FindsPlainPathsAndPatterns)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("data/site1.xml"), "x");
    tree.WriteFile(QStringLiteral("data/README"), "x");
    tree.MakeFolder(QStringLiteral("data/SharedData"));
    tree.MakeFolder(QStringLiteral("empty"));
    MakeLink(tree.Path(QStringLiteral("gone")), tree.Path(QStringLiteral("data/dangling")));

    // The path is put together as text so that trailing separators and wildcards stay as the row
    // has them. The replace applies to the row's part alone, because the member call binds before
    // the plus signs.
    const QString path = tree.Path() + QDir::separator() + QString::fromUtf8(GetParam().relative)
                                           .replace(QLatin1Char('/'), QDir::separator());
    EXPECT_EQ(PathExists(path), GetParam().expected) << path.toStdString();
}

// Wildcards follow the file-dialog habit where "*.*" also accepts a name without a dot, so
// "READ*.*" finds README. A "?" stands for exactly one character: "site?.xml" finds site1.xml, but
// "site1?.xml" does not. A star in an empty folder finds nothing, so "." and ".." are no matches,
// and a trailing separator makes even an existing folder count as not found.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathExistsTest,
    ::testing::Values(ExistsCase{"File", "data/site1.xml", true},
                      ExistsCase{"Folder", "data/SharedData", true},
                      ExistsCase{"DanglingLink", "data/dangling", true},
                      ExistsCase{"Missing", "data/SharedData_1", false},
                      ExistsCase{"InMissingFolder", "nothing/site1.xml", false},
                      ExistsCase{"TrailingSeparator", "data/SharedData/", false},
                      ExistsCase{"StarPattern", "data/*.xml", true},
                      ExistsCase{"QuestionPattern", "data/site?.xml", true},
                      ExistsCase{"QuestionNeedsOneCharacter", "data/site1?.xml", false},
                      ExistsCase{"StarDotStarMatchesNameWithoutDot", "data/READ*.*", true},
                      ExistsCase{"PatternWithoutMatch", "data/*.pdf", false},
                      ExistsCase{"PatternIsCaseSensitiveHere", "data/*.XML", false},
                      ExistsCase{"StarInEmptyFolder", "empty/*", false},
                      ExistsCase{"PatternInMissingFolder", "nothing/*", false}),
    [](const ::testing::TestParamInfo<ExistsCase>& info) { return std::string(info.param.label); });

TEST(WriteFileReplacing, ReplacesContentKeepsPermissionsAndLeavesNothingBeside)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("out/markup.xml"), "an older, longer text");
    // Narrows the rights to the owner before the write, so that the file differs from a newly
    // created one and the check of the permissions below can mean something.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_TRUE(WriteFileReplacing(path, "new"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/markup.xml")), QByteArray("new"));
    // A file made anew would be readable by others under the usual umask.
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions.testFlag(QFileDevice::ReadGroup));
    EXPECT_FALSE(permissions.testFlag(QFileDevice::ReadOther));
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("out"))).entryList(QDir::Files),
              QStringList{QStringLiteral("markup.xml")});
}

// Writing through the link would change the source file while the package was meant. The link
// gives way to a plain file, and its target keeps the old text.
TEST(WriteFileReplacing, LinkIsReplacedAndItsTargetKept)
{
    TempTree tree;
    const QString target = tree.WriteFile(QStringLiteral("source/markup.xml"), "source");
    const QString link = tree.Path(QStringLiteral("markup.xml"));
    ASSERT_TRUE(MakeLink(target, link));
    EXPECT_TRUE(WriteFileReplacing(link, "package"));
    EXPECT_FALSE(IsLink(link));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), QByteArray("package"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("source/markup.xml")), QByteArray("source"));
}

// The missing folder is not created on the way, so a mistyped path fails instead of leaving new
// folders behind.
TEST(WriteFileReplacing, MissingFolderFails)
{
    TempTree tree;
    EXPECT_FALSE(WriteFileReplacing(tree.Path(QStringLiteral("missing/file.txt")), "x"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("missing")));
}
