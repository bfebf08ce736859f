/*
 * Makes one path refuse writes for as long as an object lives, then puts it back. The immutable
 * flag is tried first, and the write permissions are taken away only where that fails.
 */
#include "common/Unchangeable.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// Sets or clears the file system's immutable flag; false where it is not allowed.
bool SetImmutable(const QString& path, bool on)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#else
bool SetImmutable(const QString&, bool)
{
    return false;
}
#endif

// True when the path can still be written: a folder takes a new entry, a file opens for writing.
bool StillWritable(const QString& path)
{
    if (QFileInfo(path).isDir()) {
        const QString probe = QDir(path).filePath(QUuid::createUuid().toString(QUuid::Id128));
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        file.remove();
        return true;
    }
    QFile file(path);
    // Append leaves the content alone, where plain WriteOnly would empty the file.
    return file.open(QIODevice::Append);
}

} // namespace

ScopedUnchangeable::ScopedUnchangeable(const QString& path) : m_path(path)
{
    m_immutable = SetImmutable(path, true);
    if (!m_immutable) {
        m_oldPermissions = QFile::permissions(path);
        m_permissionsChanged = QFile::setPermissions(
            path, m_oldPermissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup
                                       | QFile::WriteOther));
    }
    // Tried out rather than assumed, because permission bits do not stop root.
    m_active = (m_immutable || m_permissionsChanged) && !StillWritable(path);
}

ScopedUnchangeable::~ScopedUnchangeable()
{
    if (m_immutable)
        SetImmutable(m_path, false);
    if (m_permissionsChanged)
        QFile::setPermissions(m_path, m_oldPermissions);
}
