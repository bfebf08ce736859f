/*
 * Opens, reads, writes and flushes a file with POSIX calls on one owned descriptor. The methods
 * that open by path first close the file held before and note the new path, then let Opened() set
 * or clear the error text. Error texts come from errno, so they must be taken before another call
 * can change it.
 */
#include "platform/NativeFile.h"

#include "platform/DiskFlush.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CNativeFile::Opened()
{
    // Must follow the open directly. The old file was closed before it, so moving the new
    // descriptor in closes nothing and errno still tells why the open failed.
    if (!m_fd.IsOpen())
        return Failed();
    m_error.clear();
    return true;
}

bool CNativeFile::OpenExisting(const NativePath& path)
{
    Close();
    m_path = path;
    // Without O_CREAT and O_TRUNC a missing file fails and the content of an existing one stays.
    m_fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    return Opened();
}

bool CNativeFile::OpenRead(const NativePath& path, bool followLink)
{
    Close();
    m_path = path;
    // Opened without waiting, so that a pipe cannot hold the caller, and asked what it is
    // before a byte is read: a device would give endless data.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    m_fd = FileDescriptor(::open(path.c_str(), flags));
    if (!Opened())
        return false;
    struct stat status {};
    const bool looked = ::fstat(m_fd.Get(), &status) == 0;
    if (looked && S_ISREG(status.st_mode))
        return true;
    // Close() may change errno, so the reason is kept across it and put back for Failed(): EISDIR
    // for a folder, EINVAL for a pipe or a device.
    const int error = !looked ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    Close();
    errno = error;
    return Failed();
}

bool CNativeFile::CreateNew(const NativePath& path)
{
    Close();
    m_path = path;
    // O_EXCL makes the check for an existing entry and the creation one step, so no other process
    // can slip a file in between.
    m_fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return Opened();
}

bool CNativeFile::CreateTruncated(const NativePath& path)
{
    Close();
    m_path = path;
    m_fd = FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    return Opened();
}

bool CNativeFile::CreateTemporary()
{
    Close();
    m_path = NativePath();
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const QByteArray folder = variable && *variable ? QByteArray(variable) : QByteArray("/tmp");
#ifdef O_TMPFILE
    // Not every file system supports O_TMPFILE; when this open fails, the named file below is
    // tried.
    m_fd = FileDescriptor(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (m_fd.IsOpen())
        return Opened();
#endif
    // Named after us, so that one left behind between the two calls tells whose it is.
    QByteArray name = folder + "/ferrolo-entries-XXXXXX";
    // mkstemp writes the chosen name over the six X, so unlink gets the real one. The file lives
    // on without a name until its descriptor is closed.
    m_fd = FileDescriptor(::mkstemp(name.data()));
    if (m_fd.IsOpen()) {
        ::unlink(name.constData());
        ::fcntl(m_fd.Get(), F_SETFD, FD_CLOEXEC);
    }
    return Opened();
}

void CNativeFile::Adopt(int descriptor)
{
    Close();
    m_fd = FileDescriptor(descriptor);
    m_error.clear();
}

int CNativeFile::Release()
{
    return m_fd.Release();
}

bool CNativeFile::IsOpen() const
{
    return m_fd.IsOpen();
}

qint64 CNativeFile::ReadOnce(char* data, qint64 size)
{
    ssize_t count = 0;
    do
        count = ::read(m_fd.Get(), data, size_t(size));
    while (count < 0 && errno == EINTR);
    return count;
}

qint64 CNativeFile::WriteOnce(const char* data, qint64 size, qint64 at)
{
    ssize_t count = 0;
    // pwrite leaves the current position alone, as WriteAt promises.
    do
        count = at < 0 ? ::write(m_fd.Get(), data, size_t(size))
                       : ::pwrite(m_fd.Get(), data, size_t(size), off_t(at));
    while (count < 0 && errno == EINTR);
    return count;
}

bool CNativeFile::WriteAt(quint64 offset, const char* data, qint64 size)
{
    // The offset must fit in qint64: WriteAll takes a negative one as the current position.
    return WriteAll(data, size, qint64(offset));
}

bool CNativeFile::Seek(quint64 offset)
{
    return ::lseek(m_fd.Get(), off_t(offset), SEEK_SET) >= 0 || Failed();
}

qint64 CNativeFile::Size() const
{
    struct stat status {};
    // A const method cannot set the error text, so -1 is the only sign of failure.
    return m_fd.IsOpen() && ::fstat(m_fd.Get(), &status) == 0 ? qint64(status.st_size) : -1;
}

FileStamp CNativeFile::Stamp() const
{
    FileStamp stamp;
    struct stat status {};
    if (m_fd.IsOpen() && ::fstat(m_fd.Get(), &status) == 0) {
        stamp.size = qint64(status.st_size);
        // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
        stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return stamp;
}

bool CNativeFile::Truncate(quint64 size)
{
    // ftruncate does not move the position. After a cut from 100 to 40 bytes, a write still at 100
    // would leave zeros from 40 on, hence the Seek.
    return (::ftruncate(m_fd.Get(), off_t(size)) == 0 && Seek(size)) || Failed();
}

bool CNativeFile::Flush()
{
    // Reported before the system call, so a flush that then fails is reported too.
    ReportDiskFlush(DiskFlushKind::File, m_path);
#ifdef __APPLE__
    // The only call there that reaches the disk rather than its cache.
    return ::fcntl(m_fd.Get(), F_FULLFSYNC) == 0 || Failed();
#else
    int result = ::fdatasync(m_fd.Get());
    while (result != 0 && errno == EINTR)
        result = ::fdatasync(m_fd.Get());
    return result == 0 || Failed();
#endif
}

void CNativeFile::StartWriteBack()
{
    ::StartWriteBack(m_fd.Get());
}

bool CNativeFile::Close()
{
    // FileDescriptor::Close() gives false when nothing is open; here that counts as success, so
    // the opening methods and the destructor can call this at any time.
    if (!m_fd.IsOpen())
        return true;
    return m_fd.Close() || Failed();
}
