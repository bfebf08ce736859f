// The folder walk and what is built on it, against real trees: what the walk makes of each
// kind of entry (names that are not UTF-8, links, loops, pipes, sockets), paths longer than
// PATH_MAX measured, copied and deleted, times kept, the parallel copy, and stopping.
#include "support/ChangingFiles.h"
#include "support/ContentDigests.h"
#include "support/FileSystem.h"
#include "support/FolderMeasure.h"
#include "support/TreeCopy.h"
#include "support/TreeWalk.h"
#include "support/WorkerThread.h"

#include "common/FileLinks.h"
#include "common/CopyFileTo.h"
#include "common/TempTree.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace {

// Writes every call of the walk as one line: "D name", "F name size", "L name: reason"; a
// folder or file reached from outside the walked folder says from where.
class Recorder : public ITreeVisitor {
public:
    explicit Recorder(const QString& root) : m_root(root) {}

    // Go lets the walk continue into the folder, so the entries below it are recorded after this
    // line.
    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        lines << QStringLiteral("D ") + Name(folder) + Outside(folder);
        return WalkStep::Go;
    }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        lines << QStringLiteral("F %1 %2").arg(Name(file)).arg(file.size) + Outside(file);
        return WalkStep::Go;
    }
    // Goes through LeftOutWarning, so the tests compare the full wording of the reason and not
    // just the fact.
    WalkStep LeftOut(const TreeEntry& entry) override
    {
        lines << LeftOutWarning(Name(entry), entry);
        return WalkStep::Go;
    }

    // Compared as a whole list: a missing call, an extra one or another order makes a test fail.
    QStringList lines;

private:
    QString Name(const TreeEntry& entry) const
    {
        return DisplayPath(PathFromNativeBytes(entry.relativePath));
    }
    // Empty for an entry without an outside target, so that its line ends after the name or size.
    static QString Outside(const TreeEntry& entry)
    {
        return entry.outsideTarget.isEmpty() ? QString() : QStringLiteral(" from ") + entry.outsideTarget;
    }
    QString m_root;
};

} // namespace

#ifndef Q_OS_WIN

namespace {

// Takes raw bytes, for names such as "caf\xE9" that are not UTF-8.
QString NativeName(const char* bytes)
{
    return PathFromNativeBytes(QByteArray(bytes));
}

// Binding creates the entry in the file system, and it stays there after the descriptor is closed;
// the walk then finds a socket that nobody listens on.
bool MakeSocket(const QString& path)
{
    const QByteArray bytes = NativePathBytes(path);
    sockaddr_un address{};
    // A path as long as sun_path is refused too, because the closing zero byte needs a place. The
    // remaining bytes are zero from the initialisation, so memcpy need not copy one.
    if (size_t(bytes.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // When socket() fails, fd is negative and bind is not called; the function then returns false
    // with nothing to close.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// Sets up one entry of each kind and compares the complete record. The leading letters of the
// names fix their place in the sorted walk, so the expected list can be read next to the set-up.
TEST(TreeWalk, DecidesOncePerEntryWhatItIs)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("r/a.bin"), "abc");
    tree.WriteFile(QStringLiteral("outside/doc.txt"), "doc!");
    const QString r = tree.Path(QStringLiteral("r"));
    const QString odd = r + QLatin1Char('/') + NativeName("caf\xE9");
    ASSERT_EQ(::mkdir(NativePathBytes(odd).constData(), 0777), 0);
    tree.WriteFile(QStringLiteral("r/plain/x.bin"), "xx");
    {
        // Written with the system calls, since the name holds the byte 0xFF and is put together as
        // bytes rather than as a QString.
        const QByteArray file = NativePathBytes(odd) + "/n\xFF.bin";
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);
    }
    ASSERT_TRUE(MakeLink(QStringLiteral("a.bin"), tree.Path(QStringLiteral("r/b-relative"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("r/a.bin")), tree.Path(QStringLiteral("r/c-absolute"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("r/d-folder"))));
    // From r/plain, ".." is r itself, the folder being walked: following the link would meet plain
    // and this link again without end.
    ASSERT_TRUE(MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("r/plain/e-loop"))));
    // Points at the parent of r, not at r. Following it would come back to r one level down, so it
    // counts as a loop as well.
    ASSERT_TRUE(MakeLink(tree.Path(), tree.Path(QStringLiteral("r/f-above"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("missing"), tree.Path(QStringLiteral("r/g-dangling"))));
    // Opening a pipe for reading waits for a writer, so the walk has to know the pipe by its type
    // before anything tries to read it.
    ASSERT_EQ(::mkfifo(NativePathBytes(tree.Path(QStringLiteral("r/h-pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(MakeSocket(tree.Path(QStringLiteral("r/i-socket"))));

    Recorder recorder(r);
    WalkOptions options;
    // Folders are listed in an order that depends on the file system; without sorting the list
    // below could not be compared.
    options.sortByName = true;
    ASSERT_EQ(WalkTree(r, recorder, options), WalkEnd::Walked);

    const QString loop = QStringLiteral(": a link that leads back into its own folder");
    // Links into the walked folder say nothing; the link to a folder outside names its real
    // path, and what lies in that folder is no news.
    const QString realOutside = FromFsPath(fs::canonical(ToFsPath(tree.Path(QStringLiteral("outside")))));
    // Links to files are recorded as files with the size of their target: b-relative shows the 3
    // bytes of "abc", not the 5 of the link text "a.bin".
    EXPECT_EQ(recorder.lines,
              (QStringList{QStringLiteral("F a.bin 3"), QStringLiteral("F b-relative 3"),
                           QStringLiteral("F c-absolute 3"), QStringLiteral("D caf\uFFFD"),
                           QStringLiteral("F caf\uFFFD/n\uFFFD.bin 5"),
                           QStringLiteral("D d-folder from ") + realOutside,
                           QStringLiteral("F d-folder/doc.txt 4"),
                           QStringLiteral("Warning: left out f-above") + loop,
                           QStringLiteral("Warning: left out g-dangling: a link that points nowhere"),
                           QStringLiteral("Warning: left out h-pipe: a pipe"),
                           QStringLiteral("Warning: left out i-socket: a socket"),
                           QStringLiteral("D plain"),
                           QStringLiteral("Warning: left out plain/e-loop") + loop,
                           QStringLiteral("F plain/x.bin 2")}));
}

TEST(TreeWalk, MissingRootCannotBeRead)
{
    TempTree tree;
    Recorder recorder(tree.Path());
    // An unreadable root is told by the result alone: the visitor gets no call, not even LeftOut.
    EXPECT_EQ(WalkTree(tree.Path(QStringLiteral("none")), recorder), WalkEnd::RootUnreadable);
    EXPECT_TRUE(recorder.lines.isEmpty());
}

TEST(TreeWalk, UnreadableFolderIsLeftOutWithItsReason)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    TempTree tree;
    tree.WriteFile(QStringLiteral("r/locked/a.bin"), "abc");
    ASSERT_EQ(::chmod(NativePathBytes(tree.Path(QStringLiteral("r/locked"))).constData(), 0), 0);
    Recorder recorder(tree.Path(QStringLiteral("r")));
    // An unreadable folder below the root does not fail the walk. The mode is put back right after
    // it, because a locked folder could not be emptied when the tree is cleaned up.
    EXPECT_EQ(WalkTree(tree.Path(QStringLiteral("r")), recorder), WalkEnd::Walked);
    ::chmod(NativePathBytes(tree.Path(QStringLiteral("r/locked"))).constData(), 0755);
    // The warning is the only line: EnterFolder is not called for a folder that could not be
    // opened. The reason comes from strerror, so the test asks for the same text instead of
    // spelling it out.
    EXPECT_EQ(recorder.lines, QStringList{QStringLiteral("Warning: left out locked: cannot be read: ")
                                          + QString::fromLocal8Bit(std::strerror(EACCES))});
}

// ---------------------------------------------------------------------------------------------
// Paths longer than PATH_MAX: a chain of long folder names, made relative to open folders.

namespace {

constexpr int kDeepLevels = 24;  // 24 × 201 bytes, more than PATH_MAX

// Level 0 gives 200 times "a" and level 23 gives 200 times "x". One name stays below the 255 bytes
// that Linux allows for a name; only the whole path is too long.
QByteArray LongName(int level)
{
    return QByteArray(200, char('a' + level % 26));
}

// Makes the chain below `root` with a file "deep.bin" at its end; the file's relative path.
QByteArray MakeDeepTree(const QString& root, const QByteArray& content)
{
    QByteArray relative;
    // From here on each folder is made and opened relative to the one above it, because a call
    // with the full path would fail once the path passes PATH_MAX.
    int fd = ::open(NativePathBytes(root).constData(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kDeepLevels && fd >= 0; ++level) {
        ::mkdirat(fd, LongName(level).constData(), 0777);
        // The child is opened before its parent is closed, so no more than two folders are open at
        // a time however deep the chain is. If it cannot be opened, next is negative and the loop
        // ends.
        const int next = ::openat(fd, LongName(level).constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        relative += LongName(level) + '/';
    }
    const int file = ::openat(fd, "deep.bin", O_WRONLY | O_CREAT, 0644);
    if (file >= 0) {
        // A short write leaves "deep.bin" alone as the result, 8 bytes, which the caller's check
        // against PATH_MAX then catches.
        if (::write(file, content.constData(), size_t(content.size())) != content.size())
            relative.clear();
        ::close(file);
    }
    ::close(fd);
    return relative + "deep.bin";
}

// Reads the file at the relative path below `root`, a folder at a time; empty when missing.
QByteArray ReadDeep(const QString& root, const QByteArray& relative)
{
    int fd = ::open(NativePathBytes(root).constData(), O_RDONLY | O_DIRECTORY);
    const QList<QByteArray> parts = relative.split('/');
    // The last part is the file name, so the loop stops one before it and only opens folders.
    for (int i = 0; i + 1 < parts.size() && fd >= 0; ++i) {
        const int next = ::openat(fd, parts.at(i).constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    QByteArray bytes;
    // A folder missing on the way leaves fd negative; file then becomes -1 and the result stays
    // empty.
    const int file = fd >= 0 ? ::openat(fd, parts.last().constData(), O_RDONLY) : -1;
    char buffer[256];
    // Ends at 0 (end of the file) and at -1 (error) alike, so a read that breaks off shows up as
    // content that is too short.
    for (ssize_t n; file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, int(n));
    if (file >= 0)
        ::close(file);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

} // namespace

TEST(LongPaths, AreMeasuredCopiedAndDeleted)
{
    TempTree tree;
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    const QByteArray deep = MakeDeepTree(source, "deep content");
    // Guards the test itself: with a shorter path everything below could pass without touching the
    // limit.
    ASSERT_GT(deep.size(), PATH_MAX);

    quint64 size = 0;
    int folders = 0;
    int files = 0;
    EXPECT_TRUE(MeasureFolder(source, true, false, &size, &folders, &files));
    // "deep content" has 12 bytes. The folder count of 24 is that of the chain alone; the source
    // folder is not counted.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(folders, kDeepLevels);
    EXPECT_EQ(files, 1);

    const QString copy = tree.Path(QStringLiteral("copy"));
    EXPECT_TRUE(CopyFileTo(source, copy));
    EXPECT_EQ(ReadDeep(copy, deep), QByteArray("deep content"));

    // The package of a second run is emptied first: everything goes, the deep file too.
    EXPECT_TRUE(DeleteFolderTree(copy));
    EXPECT_FALSE(tree.Exists(QStringLiteral("copy")));
    // Copied a second time because DeletePath is to be tried on a full tree too, and
    // DeleteFolderTree has just removed the first copy.
    EXPECT_TRUE(CopyFileTo(source, copy));
    EXPECT_TRUE(DeletePath(copy));
    EXPECT_FALSE(tree.Exists(QStringLiteral("copy")));
    // Neither of the two deletions may have reached from the copy into the source.
    EXPECT_EQ(ReadDeep(source, deep), QByteArray("deep content"));
}

TEST(CopyTree, CopiedFilesKeepTheirModificationTime)
{
    TempTree tree;
    const QString file = tree.WriteFile(QStringLiteral("src/sub/a.bin"), "abc");
    // Lies outside src and is reached only through the link, so its content and time must come
    // along with the copy.
    const QString linked = tree.WriteFile(QStringLiteral("elsewhere.bin"), "linked");
    ASSERT_TRUE(MakeLink(linked, tree.Path(QStringLiteral("src/link.bin"))));
    // UTIME_OMIT leaves the access time alone. The odd nanoseconds matter: a copy that kept only
    // whole seconds would pass with a zero there.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, NativePathBytes(file).constData(), times, 0), 0);
    const struct timespec linkTimes[2] = {{0, UTIME_OMIT}, {900000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, NativePathBytes(linked).constData(), linkTimes, 0), 0);

    EXPECT_TRUE(CopyFileTo(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst"))));

    struct stat info;
    ASSERT_EQ(::stat(NativePathBytes(tree.Path(QStringLiteral("dst/sub/a.bin"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    // lstat, because stat would follow a link and report a regular file even if the copy were
    // still a link. The time expected is that of the link's target.
    ASSERT_EQ(::lstat(NativePathBytes(tree.Path(QStringLiteral("dst/link.bin"))).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mtim.tv_sec, 900000000);
}

#endif

// ---------------------------------------------------------------------------------------------
// The copy with its workers.

class CopyTreeTest : public ::testing::TestWithParam<int> {
protected:
    // `count` files spread over a few folders, each with its own content.
    void MakeFiles(int count)
    {
        // File 10 goes to f3 (10 % 7), and its content is "10" repeated 11 times, 22 bytes.
        // Lengths and contents differ between files, so mixed-up copies show.
        for (int i = 0; i < count; ++i) {
            tree.WriteFile(QStringLiteral("src/f%1/n%2.bin").arg(i % 7).arg(i),
                           QByteArray::number(i).repeated(1 + i % 50));
            total += quint64(QByteArray::number(i).size() * (1 + i % 50));
        }
    }

    TempTree tree;
    // Sum of the bytes MakeFiles wrote, against which the last progress report is checked.
    quint64 total = 0;
};

TEST_P(CopyTreeTest, EveryFileArrivesWhole)
{
    MakeFiles(300);
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = GetParam();
    quint64 last = 0;
    QStringList tops;
    // Told for the direct entries of the source only: the seven folders f0 to f6, not the 300
    // files in them.
    rules.topEntry = [&tops](const TreeEntry& entry) { tops << QString::fromUtf8(entry.name); };
    rules.progress = [&last](quint64 bytes) {
        // Progress is a running sum and may not step back, also when several workers finish files
        // in mixed order.
        EXPECT_GE(bytes, last);
        last = bytes;
    };

    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules),
              TreeCopyEnd::Copied);
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("/f%1/n%2.bin").arg(i % 7).arg(i);
        ASSERT_EQ(tree.ReadFile(QStringLiteral("dst") + name), tree.ReadFile(QStringLiteral("src") + name))
            << name.toStdString();
    }
    EXPECT_EQ(last, total);
    EXPECT_EQ(tops.size(), 7);
}

TEST_P(CopyTreeTest, FirstFailureEndsTheCopy)
{
    MakeFiles(100);
    // A folder where a file must go: that file cannot be written.
    tree.MakeFolder(QStringLiteral("dst/f3/n10.bin/x"));
    // 10 % 7 is 3, so the source has a file f3/n10.bin that meets the folder of that name. With
    // the pool, a worker may be the one to hit it, and the failure must still reach the caller.
    TreeCopyRules rules;
    rules.workers = GetParam();
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules),
              TreeCopyEnd::Failed);
}

TEST_P(CopyTreeTest, StopsWhenAskedAndSaysSo)
{
    MakeFiles(100);
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = GetParam();
    int calls = 0;
    CStopToken stop;
    rules.progress = [&calls, &stop](quint64) {
        // Asks for the stop in the middle of the copy, at the fifth report, when files are still
        // left to do.
        if (++calls == 5)
            stop.Request();
    };
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules, stop),
              TreeCopyEnd::Stopped);
    quint64 size = 0;
    int files = 0;
    MeasureFolder(tree.Path(QStringLiteral("dst")), true, false, &size, nullptr, &files);
    // What was copied before the stop may remain. How many files that is depends on timing with
    // the pool, so only "fewer than all" can be required.
    EXPECT_LT(files, 100);
}

TEST_P(CopyTreeTest, WorkersThatCannotStartLeaveTheCopyToTheWalkingThread)
{
    MakeFiles(50);
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = GetParam();
    // Has to stay alive across CopyTree: it is there to make the start of the workers fail while
    // the copy runs. The copy must then end as Copied and not as Failed.
    const CFailingThreadStarts noThreads;
    TreeCopyTotals copied;
    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules,
                       CStopToken::Never(), &copied),
              TreeCopyEnd::Copied);
    EXPECT_EQ(copied.files, 50u);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/f3/n10.bin")), tree.ReadFile(QStringLiteral("src/f3/n10.bin")));
}

// Serves the TEST_P cases of this suite further down as well, since gtest matches them by suite
// name and not by their order in the file.
INSTANTIATE_TEST_SUITE_P(Workers, CopyTreeTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("alone") : std::string("pool");
                         });

#ifndef Q_OS_WIN
TEST_P(CopyTreeTest, SparseFileKeepsItsHoles)
{
    // 1 KiB of data, a hole of 64 MiB, 1 KiB of data and a hole to the end.
    constexpr off_t kHole = off_t(64) << 20;
    constexpr off_t kSize = 2 * kHole;
    const QString sparse = tree.WriteFile(QStringLiteral("src/sparse.bin"), QByteArray(1024, 'a'));
    const QByteArray sparsePath = NativePathBytes(sparse);
    {
        const int fd = ::open(sparsePath.constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const QByteArray middle(1024, 'b');
        // Writing past the end leaves the 64 MiB between the two pieces of data unwritten, which
        // makes the first hole.
        EXPECT_EQ(::pwrite(fd, middle.constData(), size_t(middle.size()), 1024 + kHole), 1024);
        // Lengthens the file to 128 MiB without writing, which makes the second hole.
        EXPECT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    struct stat source;
    ASSERT_EQ(::stat(sparsePath.constData(), &source), 0);
    // st_blocks counts units of 512 bytes. A source that takes up 64 MiB or more has had its holes
    // filled, and then there is nothing to keep.
    if (off_t(source.st_blocks) * 512 >= kHole)
        GTEST_SKIP() << "this file system keeps no holes";
    tree.WriteFile(QStringLiteral("src/dense.bin"), QByteArray(100000, 'd'));
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = GetParam();
    quint64 last = 0;
    rules.progress = [&last](quint64 bytes) { last = bytes; };

    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules),
              TreeCopyEnd::Copied);

    const QByteArray copyPath = NativePathBytes(tree.Path(QStringLiteral("dst/sparse.bin")));
    struct stat copy;
    ASSERT_EQ(::stat(copyPath.constData(), &copy), 0);
    EXPECT_EQ(copy.st_size, kSize);
    // The data is just 2 KiB; 1 MiB leaves room for larger file system blocks but is far below the
    // 64 MiB that one filled hole would take.
    EXPECT_LT(off_t(copy.st_blocks) * 512, off_t(1) << 20);
    EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
    QFile original(sparse);
    QFile copied(tree.Path(QStringLiteral("dst/sparse.bin")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // Compares in steps of 1 MiB, 128 in all, so that neither file is held in memory whole. Holes
    // read as zeros, so this also finds data put at a wrong offset.
    for (qint64 offset = 0; offset < kSize; offset += 1 << 20)
        ASSERT_EQ(original.read(1 << 20), copied.read(1 << 20)) << "at " << offset;
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/dense.bin")), QByteArray(100000, 'd'));
    // Holes count as copied: the bar reaches the measured size.
    EXPECT_EQ(last, quint64(kSize) + 100000u);
}

// Hashing on the way: each copy's digest is that of the bytes it holds, for a file with holes,
// one of several blocks and one that changed while it was read, and no digest is given for a
// copy changed since, even at its old size and time.
TEST_P(CopyTreeTest, DigestsAreThoseOfTheCopiesUntilACopyChanges)
{
    MakeFiles(40);
    const QString sparse = tree.WriteFile(QStringLiteral("src/sparse.bin"), QByteArray(1000, 'a'));
    {
        const int fd = ::open(NativePathBytes(sparse).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // One byte at 4 MiB and a length of 9 MiB give a hole on either side of the "b"; the
        // digest must count the zeros of both.
        EXPECT_EQ(::pwrite(fd, "b", 1, off_t(4) << 20), 1);
        EXPECT_EQ(::ftruncate(fd, off_t(9) << 20), 0);
        ::close(fd);
    }
    // Three times 1 MiB and 17 bytes: the short rest makes sure that the end of the file is hashed
    // with its true length.
    QByteArray blocks(3 * (1 << 20) + 17, '\0');
    // The pattern repeats every 251 bytes, which does not divide 1 MiB, so the 1 MiB pieces differ
    // and one that is lost, doubled or swapped changes the digest.
    for (int i = 0; i < blocks.size(); ++i)
        blocks[i] = char(i * 7 % 251);
    tree.WriteFile(QStringLiteral("src/blocks.bin"), blocks);
    const QString growing = tree.WriteFile(QStringLiteral("src/f1/growing.log"), "first line\n");
    int growingReads = 0;
    SetContentReadHook([&](const QByteArray& name) {
        // The name is tested first, so reads of other files are not counted. The line is appended
        // at the first read only; a file that grew at each read would never come to rest.
        if (name == "growing.log" && ++growingReads == 1) {
            QFile file(growing);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("a line written while it was copied\n");
        }
    });
    tree.MakeFolder(QStringLiteral("dst"));
    CContentDigests digests;
    TreeCopyRules rules;
    rules.workers = GetParam();
    rules.digests = &digests;
    const TreeCopyEnd end =
        CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules);
    // Taken away before the first assert that could leave the test, because the hook refers to
    // local variables that end with it.
    SetContentReadHook({});
    ASSERT_EQ(end, TreeCopyEnd::Copied);
    // Two reads: the one during which the file grew and one more for its new content.
    EXPECT_EQ(growingReads, 2);

    int files = 0;
    QDirIterator it(tree.Path(QStringLiteral("dst")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile copy(path);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        ASSERT_TRUE(hash.addData(&copy));
        // Find gives lower-case hex of the SHA-256, compared here with a hash of what really lies
        // in the destination, not of the source.
        EXPECT_EQ(digests.Find(path), hash.result().toHex()) << path.toStdString();
        ++files;
    }
    // The 40 numbered files and sparse.bin, blocks.bin and growing.log.
    EXPECT_EQ(files, 43);

    // The same number of bytes and the old modification time, other content.
    const QString rewritten = tree.Path(QStringLiteral("dst/blocks.bin"));
    struct stat before;
    ASSERT_EQ(::stat(NativePathBytes(rewritten).constData(), &before), 0);
    QByteArray other = blocks;
    other[5] = char(other.at(5) + 1);
    tree.WriteFile(QStringLiteral("dst/blocks.bin"), other);
    // Puts back both times that can be set. Size and modification time now match the copy that was
    // hashed, so a check of these two alone would return the old digest.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, NativePathBytes(rewritten).constData(), times, 0), 0);
    EXPECT_TRUE(digests.Find(rewritten).isEmpty());
    // Another file in a copy's place.
    const QString replaced = tree.Path(QStringLiteral("dst/f1/growing.log"));
    ASSERT_TRUE(QFile::remove(replaced));
    // The new file holds the same bytes as the copy it replaces, yet no digest may be given: it
    // belongs to the file that was written, not to its path.
    ASSERT_TRUE(QFile::copy(tree.Path(QStringLiteral("src/f1/growing.log")), replaced));
    EXPECT_TRUE(digests.Find(replaced).isEmpty());
}

// Where an entry disappears (another program renames it away) while the copy runs: after its
// folder was listed but before the walk looks at it, after the look but before the copy opens
// it, or a whole folder before the walk opens it.
enum class VanishPoint { BeforeTheLook, BeforeTheOpen, FolderBeforeTheOpen };

// One run of the copy with an entry that goes away. The rows set leaveOutUnreadable both ways,
// because a vanished entry must be left out in either case, while a file that cannot be read is
// left out only with the rule.
struct VanishCase {
    const char* name;
    VanishPoint point;
    int workers;
    bool leaveOutUnreadable;
};

// gtest finds this by its name and prints the row's name in messages; otherwise it would print the
// bytes of the struct.
void PrintTo(const VanishCase& row, std::ostream* os)
{
    *os << row.name;
}

class VanishingEntryTest : public ::testing::TestWithParam<VanishCase> {};

TEST_P(VanishingEntryTest, IsLeftOutAndTheRestIsCopied)
{
    const VanishCase& row = GetParam();
    TempTree tree;
    // In name order: a.bin, b/a-first.bin, b/gone.bin, b/stays.bin, b/sub/inner.bin, c.bin.
    tree.WriteFile(QStringLiteral("src/a.bin"), "a");
    tree.WriteFile(QStringLiteral("src/b/a-first.bin"), "first");
    tree.WriteFile(QStringLiteral("src/b/gone.bin"), "gone");
    tree.WriteFile(QStringLiteral("src/b/stays.bin"), "stays");
    tree.WriteFile(QStringLiteral("src/b/sub/inner.bin"), "inner");
    tree.WriteFile(QStringLiteral("src/c.bin"), "c");
    tree.MakeFolder(QStringLiteral("dst"));
    // The folder case takes away b/sub as a whole, so the walk meets a missing folder and not a
    // missing file.
    const QString vanishing = row.point == VanishPoint::FolderBeforeTheOpen ? QStringLiteral("b/sub")
                                                                            : QStringLiteral("b/gone.bin");
    // Names the entry at whose report the move happens. When a-first.bin is told, folder b has
    // been listed but gone.bin and sub have not had their turn. For BeforeTheOpen it is the file
    // itself, which has then been looked at but not yet opened.
    const QString trigger = row.point == VanishPoint::BeforeTheOpen ? vanishing
                                                                    : QStringLiteral("b/a-first.bin");
    TreeCopyRules rules;
    rules.workers = row.workers;
    rules.leaveOutUnreadable = row.leaveOutUnreadable;
    rules.sortByName = true;
    rules.listed = [&](const TreeEntry& entry) {
        if (QString::fromUtf8(entry.relativePath) == trigger) {
            // Moved out of src, so the walk cannot meet the entry again under its new name. The
            // error code keeps a failed move from throwing through CopyTree.
            std::error_code error;
            fs::rename(ToFsPath(tree.Path(QStringLiteral("src/") + vanishing)),
                       ToFsPath(tree.Path(QStringLiteral("moved"))), error);
            EXPECT_FALSE(error) << error.message();
        }
        return true;
    };
    QStringList leftOut;
    rules.leftOut = [&leftOut](const TreeEntry& entry) {
        // Being left out is not enough: the entry must carry the reason that it vanished, not some
        // other failure.
        EXPECT_TRUE(IsVanished(entry));
        leftOut << QString::fromUtf8(entry.relativePath);
    };
    TreeCopyTotals copied;

    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules,
                       CStopToken::Never(), &copied),
              TreeCopyEnd::Copied);

    EXPECT_EQ(leftOut, QStringList{vanishing});
    EXPECT_FALSE(tree.Exists(QStringLiteral("dst/") + vanishing));
    QStringList arrived = {QStringLiteral("a.bin"), QStringLiteral("b/a-first.bin"),
                           QStringLiteral("b/stays.bin"), QStringLiteral("c.bin")};
    // With the folder gone, gone.bin is untouched and arrives while inner.bin is missing; in the
    // other cases it is the other way round.
    arrived << (row.point == VanishPoint::FolderBeforeTheOpen ? QStringLiteral("b/gone.bin")
                                                              : QStringLiteral("b/sub/inner.bin"));
    for (const QString& file : arrived)
        EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/") + file), tree.ReadFile(QStringLiteral("src/") + file))
            << file.toStdString();
    // Six source files less one, in each case: b/sub holds a single file, so losing the folder
    // costs one as well.
    EXPECT_EQ(copied.files, 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Points, VanishingEntryTest,
    ::testing::Values(VanishCase{"before_the_look_alone", VanishPoint::BeforeTheLook, 1, false},
                      VanishCase{"before_the_look_pool", VanishPoint::BeforeTheLook, 4, false},
                      VanishCase{"before_the_look_leaving_out_unreadable", VanishPoint::BeforeTheLook, 1, true},
                      VanishCase{"before_the_open_alone", VanishPoint::BeforeTheOpen, 1, false},
                      VanishCase{"before_the_open_pool", VanishPoint::BeforeTheOpen, 4, false},
                      VanishCase{"before_the_open_leaving_out_unreadable", VanishPoint::BeforeTheOpen, 1, true},
                      VanishCase{"folder_alone", VanishPoint::FolderBeforeTheOpen, 1, false},
                      VanishCase{"folder_pool", VanishPoint::FolderBeforeTheOpen, 4, false}),
    [](const ::testing::TestParamInfo<VanishCase>& info) { return std::string(info.param.name); });

TEST(CopyTree, FilesGoneBeforeTheirWorkerOpensThemAreToldInWalkOrder)
{
    TempTree tree;
    // Two digits with a leading zero make the name order the same as the number order.
    for (int i = 0; i < 40; ++i)
        tree.WriteFile(QStringLiteral("src/f%1.bin").arg(i, 2, 10, QLatin1Char('0')), QByteArray::number(i));
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = 4;
    rules.sortByName = true;
    QStringList removed;
    rules.listed = [&](const TreeEntry& entry) {
        const QString name = QString::fromUtf8(entry.relativePath);
        // Matches f03, f13, f23 and f33. They are deleted after the walk looked at them, so it is
        // the opening for the copy that finds them gone.
        if (name.endsWith(QLatin1String("3.bin"))) {
            EXPECT_TRUE(DeletePath(tree.Path(QStringLiteral("src/") + name)));
            removed << name;
        }
        return true;
    };
    QStringList leftOut;
    rules.leftOut = [&leftOut](const TreeEntry& entry) { leftOut << QString::fromUtf8(entry.relativePath); };
    TreeCopyTotals copied;

    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules,
                       CStopToken::Never(), &copied),
              TreeCopyEnd::Copied);

    // The removed names were noted in walk order. Four workers may find the gaps in another order,
    // so the reports have to be put back into that of the walk.
    EXPECT_EQ(leftOut, removed);
    EXPECT_EQ(copied.files, 36u);
}
#endif

TEST(CopyTree, UnreadableFileIsLeftOutOnlyWhereAsked)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "permission bits do not stop root";
    TempTree tree;
    const QString locked = tree.WriteFile(QStringLiteral("src/a/locked.bin"), "secret");
    tree.WriteFile(QStringLiteral("src/b/ok.bin"), "ok");
    tree.MakeFolder(QStringLiteral("dst"));
    std::error_code ec;
    // Without permission bits the file can still be listed and looked at; only opening it fails.
    fs::permissions(ToFsPath(locked), fs::perms::none, ec);

    TreeCopyRules rules;
    QStringList leftOut;
    rules.leftOut = [&leftOut](const TreeEntry& entry) {
        leftOut << QString::fromUtf8(entry.relativePath);
    };
    rules.leaveOutUnreadable = true;
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules),
              TreeCopyEnd::Copied);
    EXPECT_EQ(leftOut, QStringList{QStringLiteral("a/locked.bin")});
    EXPECT_FALSE(tree.Exists(QStringLiteral("dst/a/locked.bin")));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("dst/b/ok.bin")), QByteArray("ok"));

    // The same tree and destination once more, now with the rule off and with workers: the locked
    // file has to end the copy instead of being passed over.
    rules.leaveOutUnreadable = false;
    rules.workers = 2;
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules),
              TreeCopyEnd::Failed);
    fs::permissions(ToFsPath(locked), fs::perms::owner_all, ec);
}

TEST(CopyTree, LinkToTheDestinationIsNotCopiedIntoItself)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.bin"), "abc");
    tree.MakeFolder(QStringLiteral("out/pkg"));
    // A link to the folder above the package: walking it reaches the package being written.
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("out")), tree.Path(QStringLiteral("src/up"))));
    TreeCopyRules rules;
    QStringList leftOut;
    rules.leftOut = [&leftOut](const TreeEntry& entry) {
        leftOut << LeftOutWarning(QString::fromUtf8(entry.relativePath), entry);
    };
    // Without a check the copy would go through up into out, find pkg there and copy it into
    // itself, making pkg/up/pkg/up and so on.
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out/pkg")), rules),
              TreeCopyEnd::Copied);
    // Only the package is cut out; the link up is followed, so other things in out would still be
    // copied.
    EXPECT_EQ(leftOut, QStringList{QStringLiteral("Warning: left out up/pkg: a link into the package being made")});
    EXPECT_FALSE(IsLink(tree.Path(QStringLiteral("out/pkg/up"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/pkg/a.bin")), QByteArray("abc"));
}

TEST(StopRequest, EndsMeasureAndDelete)
{
    TempTree tree;
    for (int i = 0; i < 20; ++i)
        tree.WriteFile(QStringLiteral("r/s%1/a.bin").arg(i), "abc");
    quint64 size = 0;
    CStopToken measureStop;
    EXPECT_FALSE(MeasureFolder(tree.Path(QStringLiteral("r")), true, false, &size, nullptr, nullptr,
                               measureStop, [&measureStop](quint64 files) {
                                   // Three of the 20 files are enough to ask for the stop; a
                                   // measurement that was cut short returns false, so its sums
                                   // cannot pass for the whole.
                                   if (files >= 3)
                                       measureStop.Request();
                               }));

    quint64 seen = 0;
    CStopToken deleteStop;
    EXPECT_FALSE(DeleteFolderTree(tree.Path(QStringLiteral("r")), deleteStop,
                                  [&seen, &deleteStop](quint64 removed) {
                                      seen = removed;
                                      // Asked for at exactly the fifth removal. That seen is still
                                      // 5 afterwards shows that no further removal was reported.
                                      if (removed == 5)
                                          deleteStop.Request();
                                  }));
    EXPECT_EQ(seen, 5u);
    EXPECT_TRUE(tree.Exists(QStringLiteral("r")));
    // A tree left half deleted by a stop is no obstacle: a later call without a token removes the
    // rest.
    EXPECT_TRUE(DeleteFolderTree(tree.Path(QStringLiteral("r"))));
}
