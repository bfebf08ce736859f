/*
 * Builds and measures a chain of nested folders through descriptors: each step opens the next
 * folder relative to the one above and then closes that one, so no path grows with the depth and
 * at most two descriptors are held at a time. DescriptorLimit lowers the process's soft limit on
 * open descriptors while it lives and then puts it back. On Windows the functions report failure
 * or a depth of 0, and the limit does nothing.
 */
#include "common/FolderChain.h"

#include "platform/NativePath.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteFileAt(int folder, const QByteArray& name, const QByteArray& content)
{
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and the descriptor is closed either way.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

} // namespace

bool MakeFolderChain(const QString& root, int levels, const QByteArray& name,
                     const QByteArray& fileName, const QByteArray& content, bool fileAtEveryLevel)
{
    int folder = ::open(NativePathBytes(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool made = folder >= 0;
    for (int level = 0; made && level < levels; ++level) {
        made = ::mkdirat(folder, name.constData(), 0755) == 0;
        const int below = made ? ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(folder);
        // After a failed step this is -1, which ends the loop and keeps the final close off the
        // descriptor already closed above.
        folder = below;
        // With 3 levels and fileAtEveryLevel false, only level 2 writes the file.
        made = folder >= 0 && (!(fileAtEveryLevel || level == levels - 1) || WriteFileAt(folder, fileName, content));
    }
    if (folder >= 0)
        ::close(folder);
    return made;
}

int FolderChainDepth(const QString& root, const QByteArray& name, const QByteArray& fileName,
                     QByteArray& bottom)
{
    bottom.clear();
    int folder = ::open(NativePathBytes(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (;;) {
        // O_NOFOLLOW makes a link with the chain's name end the count instead of leading
        // elsewhere.
        const int below = folder < 0 ? -1 : ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below < 0)
            break;
        ::close(folder);
        folder = below;
        ++depth;
    }
    // At depth 0 the open folder is still the root, whose own file is not the chain's.
    const int file = depth > 0 ? ::openat(folder, fileName.constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (file >= 0) {
        char buffer[4096];
        for (ssize_t count; (count = ::read(file, buffer, sizeof buffer)) > 0;)
            bottom.append(buffer, int(count));
        ::close(file);
    }
    if (folder >= 0)
        ::close(folder);
    return depth;
}

DescriptorLimit::DescriptorLimit(unsigned long count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    m_before = limit.rlim_cur;
    // A limit already this low stays, and m_set stays false, so the destructor changes nothing.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= count)
        return;
    limit.rlim_cur = count;
    m_set = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

DescriptorLimit::~DescriptorLimit()
{
    // Read afresh so that the hard limit is passed back as it now stands.
    rlimit limit{};
    if (!m_set || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = m_before;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

#else

bool MakeFolderChain(const QString&, int, const QByteArray&, const QByteArray&, const QByteArray&, bool)
{
    return false;
}

int FolderChainDepth(const QString&, const QByteArray&, const QByteArray&, QByteArray& bottom)
{
    bottom.clear();
    return 0;
}

DescriptorLimit::DescriptorLimit(unsigned long) {}
DescriptorLimit::~DescriptorLimit() = default;

#endif
