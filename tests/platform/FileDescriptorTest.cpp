// The owner of a POSIX descriptor: every descriptor it is given is closed once, by whoever holds
// it last, and one handed on is never closed behind its new holder's back.
#include <QtGlobal>

#ifndef Q_OS_WIN

#include "platform/unix/FileDescriptor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

bool IsOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

class FileDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    int OpenNew(const char* name)
    {
        const QByteArray path = QFile::encodeName(m_folder.filePath(QString::fromLatin1(name)));
        return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }

    QTemporaryDir m_folder;
};

TEST_F(FileDescriptorTest, TheLastHolderClosesItAndNobodyBefore)
{
    const int fd = OpenNew("a");
    ASSERT_GE(fd, 0);
    {
        FileDescriptor first(fd);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), fd);
        {
            FileDescriptor third;
            third = std::move(second);
            EXPECT_FALSE(second.IsOpen());
            EXPECT_TRUE(IsOpenDescriptor(fd));
        }
        EXPECT_FALSE(IsOpenDescriptor(fd));
    }
}

TEST_F(FileDescriptorTest, TakingAnotherClosesTheOneHeldAndReleaseClosesNothing)
{
    const int a = OpenNew("a");
    const int b = OpenNew("b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    FileDescriptor holder(a);
    holder = FileDescriptor(b);
    EXPECT_FALSE(IsOpenDescriptor(a));
    EXPECT_EQ(holder.Release(), b);
    EXPECT_FALSE(holder.IsOpen());
    EXPECT_TRUE(IsOpenDescriptor(b));
    FileDescriptor again(b);
    EXPECT_TRUE(again.Close());
    EXPECT_FALSE(IsOpenDescriptor(b));
    EXPECT_FALSE(again.Close());  // nothing is held any more
}

} // namespace

#endif
