// Trees deeper than the thread's stack was ever deep enough for (10,000 folders, one inside
// the other, at paths far longer than PATH_MAX): walked, measured, copied and deleted whole,
// with no more open folders than a desktop grants a process; and a walk that comes back up to
// a folder it let go and finds it moved away does not go on in another folder.
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/FolderMeasure.h"
#include "support/TreeCopy.h"
#include "support/TreeWalk.h"

#include "common/FolderChain.h"
#include "common/TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

#ifndef Q_OS_WIN
#include "support/PosixFileTree.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kLevels = 10000;

// Counts what the walk reports and keeps the deepest file it met.
class ChainWalk : public ITreeVisitor {
public:
    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        ++entered;
        EXPECT_EQ(folder.depth, entered);
        return WalkStep::Go;
    }
    WalkStep LeaveFolder(const TreeEntry&) override
    {
        ++left;
        return WalkStep::Go;
    }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        ++files;
        deepestFile = file.relativePath;
        return WalkStep::Go;
    }
    WalkStep LeftOut(const TreeEntry&) override
    {
        ++leftOut;
        return WalkStep::Go;
    }

    int entered = 0;
    int left = 0;
    int files = 0;
    int leftOut = 0;
    QByteArray deepestFile;
};

class DeepTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the chain is made relative to open folders, which Windows has not";
#endif
        source = tree.MakeFolder(QStringLiteral("src"));
    }
    void TearDown() override
    {
        // The tree's own clean-up works by paths, which do not reach this deep.
        DeleteFolderTree(source);
        DeleteFolderTree(tree.Path(QStringLiteral("copy")));
    }

    TempTree tree;
    QString source;
};

TEST_F(DeepTreeTest, WalkReachesTheBottomAndLeavesEveryFolderItEntered)
{
    ASSERT_TRUE(MakeFolderChain(source, kLevels, "d", "bottom.txt", "bottom"));
    ChainWalk walk;
    ASSERT_EQ(WalkTree(source, walk), WalkEnd::Walked);
    EXPECT_EQ(walk.entered, kLevels);
    EXPECT_EQ(walk.left, kLevels);
    EXPECT_EQ(walk.files, 1);
    EXPECT_EQ(walk.leftOut, 0);
    EXPECT_EQ(walk.deepestFile, QByteArray("d/").repeated(kLevels) + "bottom.txt");
}

TEST_F(DeepTreeTest, IsMeasuredCopiedAndDeletedWithADesktopsDescriptorLimit)
{
    ASSERT_TRUE(MakeFolderChain(source, kLevels, "d", "level.txt", "level", true));
    const QString copy = tree.MakeFolder(QStringLiteral("copy"));
    const DescriptorLimit desktop(1024);

    quint64 size = 0;
    int folders = 0;
    int files = 0;
    EXPECT_TRUE(MeasureFolder(source, true, false, &size, &folders, &files));
    EXPECT_EQ(folders, kLevels);
    EXPECT_EQ(files, kLevels);
    EXPECT_EQ(size, quint64(kLevels) * 5);

    // With the pool, whose queued files hold their folders open too.
    TreeCopyRules rules;
    rules.workers = CopyWorkerCount();
    TreeCopyTotals copied;
    ErrorRecord failure;
    ASSERT_EQ(CopyTree(source, copy, rules, CStopToken::Never(), &copied, &failure),
              TreeCopyEnd::Copied)
        << failure.Text().toStdString();
    EXPECT_EQ(copied.files, quint64(kLevels));
    QByteArray bottom;
    EXPECT_EQ(FolderChainDepth(copy, "d", "level.txt", bottom), kLevels);
    EXPECT_EQ(bottom, QByteArray("level"));

    EXPECT_TRUE(EmptyFolder(copy));
    EXPECT_TRUE(QDir(copy).isEmpty());
    EXPECT_TRUE(DeleteFolderTree(source));
    EXPECT_FALSE(QDir(source).exists());
}

#ifndef Q_OS_WIN
// Once the walk is deep below the folder at level 60, which it has let go by then, moves
// that folder's sub-folder elsewhere (so that its ".." leads there), and with `renameLevel60`
// also gives the folder at level 60 another name (so that it is not found by its name either).
class MovingWalk : public ChainWalk {
public:
    MovingWalk(const QString& level60, const QString& elsewhere, bool renameLevel60)
        : m_level60(level60), m_elsewhere(elsewhere), m_renameLevel60(renameLevel60)
    {
    }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        if (folder.depth == 125) {
            const QByteArray level60 = NativePathBytes(m_level60);
            moved = std::rename((level60 + "/d").constData(),
                                NativePathBytes(m_elsewhere + QStringLiteral("/d")).constData()) == 0
                    && (!m_renameLevel60
                        || std::rename(level60.constData(), (level60 + "-renamed").constData()) == 0);
        }
        return ChainWalk::EnterFolder(folder);
    }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        if (file.name == "z.txt") {
            const FileDescriptor fd(::openat(file.folder->Get(), "z.txt", O_RDONLY | O_CLOEXEC));
            char buffer[64] = {};
            const ssize_t count = fd.IsOpen() ? ::read(fd.Get(), buffer, sizeof buffer) : -1;
            zContent = QByteArray(buffer, int(qMax<ssize_t>(count, 0)));
            zPath = file.relativePath;
        }
        return ChainWalk::VisitFile(file);
    }
    WalkStep LeftOut(const TreeEntry& entry) override
    {
        if (IsVanished(entry))
            vanished.append(entry.relativePath);
        return ChainWalk::LeftOut(entry);
    }

    bool moved = false;
    QByteArray zPath;
    QByteArray zContent;
    QList<QByteArray> vanished;

private:
    const QString m_level60;
    const QString m_elsewhere;
    const bool m_renameLevel60;
};

class MovedFolderTest : public DeepTreeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MovedFolderTest, WalkComesBackOnlyToTheFolderItLeft)
{
    const bool renameLevel60 = GetParam();
    // Deep enough that the walk lets go of the folder at level 60 before it reaches level 125,
    // and shallow enough that every path here is an ordinary one.
    ASSERT_TRUE(MakeFolderChain(source, 130, "d", "bottom.txt", "bottom"));
    const QString level60 = source + QStringLiteral("/d").repeated(60);
    tree.WriteFile(QStringLiteral("src") + QStringLiteral("/d").repeated(60) + QStringLiteral("/z.txt"), "level 60");
    const QString elsewhere = tree.MakeFolder(QStringLiteral("elsewhere"));
    tree.WriteFile(QStringLiteral("elsewhere/z.txt"), "elsewhere");

    MovingWalk walk(level60, elsewhere, renameLevel60);
    WalkOptions options;
    options.sortByName = true;  // "d" before "z.txt": the walk comes back up for z.txt
    ASSERT_EQ(WalkTree(source, walk, options), WalkEnd::Walked);
    ASSERT_TRUE(walk.moved);
    const QByteArray level60Path = QByteArray("d/").repeated(60).chopped(1);
    if (renameLevel60) {
        // Gone from where the walk left it: said so, and nothing of it or elsewhere is taken.
        EXPECT_EQ(walk.vanished, QList<QByteArray>{level60Path});
        EXPECT_TRUE(walk.zPath.isEmpty()) << walk.zContent.toStdString();
    } else {
        // Found again by its name, and only there: its own z.txt, not the one elsewhere.
        EXPECT_TRUE(walk.vanished.isEmpty());
        EXPECT_EQ(walk.zPath, level60Path + "/z.txt");
        EXPECT_EQ(walk.zContent, QByteArray("level 60"));
    }
    EXPECT_EQ(walk.files, renameLevel60 ? 1 : 2);
    DeleteFolderTree(elsewhere);
    DeleteFolderTree(level60 + QStringLiteral("-renamed"));
}

INSTANTIATE_TEST_SUITE_P(Moves, MovedFolderTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "FolderItselfRenamedToo" : "SubFolderMovedElsewhere");
                         });

#endif

} // namespace
