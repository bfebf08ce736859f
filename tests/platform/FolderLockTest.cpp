// The run lock: one holder per folder, free again when released or when its holder is gone, and
// nothing written anywhere.
#include "platform/FolderLock.h"

#include "common/TempTree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

TEST(FolderLock, OneHolderAtATimeAndNothingLeftBehind)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto first = std::make_unique<CFolderLock>();
    CFolderLock second;

    EXPECT_EQ(first->Acquire(folder.path()), CFolderLock::Result::Acquired);
    EXPECT_EQ(first->Folder(), folder.path());
    EXPECT_EQ(second.Acquire(folder.path()), CFolderLock::Result::HeldElsewhere);
    EXPECT_TRUE(second.Folder().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    first.reset();  // a holder that is gone holds nothing
    EXPECT_EQ(second.Acquire(folder.path()), CFolderLock::Result::Acquired);
    second.Release();
    EXPECT_TRUE(second.Folder().isEmpty());
    EXPECT_EQ(CFolderLock().Acquire(folder.path()), CFolderLock::Result::Acquired);
}

#ifndef Q_OS_WIN
// The lock is taken on the folder's own bytes: a name that is not UTF-8 is no reason to go
// without one.
TEST(FolderLock, FolderWhoseNameIsNotUtf8IsLockedLikeAnyOther)
{
    // A name that is not UTF-8, which QTemporaryDir could not remove again.
    TempTree parent;
    const NativePath folder = NativePath(parent.Path()).Join(PathFromNativeBytes("loc\xFF"));
    ASSERT_TRUE(std::filesystem::create_directory(folder.Fs()));
    CFolderLock first;
    CFolderLock second;
    EXPECT_EQ(first.Acquire(folder), CFolderLock::Result::Acquired);
    EXPECT_EQ(first.Folder(), folder.Text());
    EXPECT_EQ(second.Acquire(folder), CFolderLock::Result::HeldElsewhere);
}
#endif

TEST(FolderLock, MissingFolderCannotBeLocked)
{
    QTemporaryDir folder;
    CFolderLock lock;
    EXPECT_EQ(lock.Acquire(folder.filePath(QStringLiteral("missing"))), CFolderLock::Result::Unavailable);
    EXPECT_TRUE(lock.Folder().isEmpty());
}

} // namespace
