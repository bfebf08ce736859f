#include "platform/NativeFile.h"

#include "platform/DiskFlush.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

CNativeFile::~CNativeFile()
{
    Close();
}

bool CNativeFile::Failed()
{
    // The system's own words for its last error number (errno, GetLastError on Windows).
    m_error = qt_error_string(-1);
    return false;
}

#ifdef _WIN32

namespace {

HANDLE Handle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

bool CNativeFile::Opened()
{
    if (Handle(m_handle) == INVALID_HANDLE_VALUE) {
        m_handle = nullptr;
        return Failed();
    }
    m_error.clear();
    return true;
}

bool CNativeFile::OpenExisting(const NativePath& path)
{
    Close();
    m_path = path;
    m_handle = CreateFileW(path.Wide().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return Opened();
}

bool CNativeFile::OpenRead(const NativePath& path, bool followLink)
{
    Close();
    m_path = path;
    const DWORD flags = followLink ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT;
    m_handle = CreateFileW(path.Wide().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (!Opened())
        return false;
    if (GetFileType(Handle(m_handle)) != FILE_TYPE_DISK) {
        Close();
        SetLastError(ERROR_INVALID_FUNCTION);
        return Failed();
    }
    return true;
}

bool CNativeFile::CreateNew(const NativePath& path)
{
    Close();
    m_path = path;
    m_handle = CreateFileW(path.Wide().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Opened();
}

bool CNativeFile::CreateTruncated(const NativePath& path)
{
    Close();
    m_path = path;
    const DWORD attributes = GetFileAttributesW(path.Wide().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return Failed();
    }
    m_handle = CreateFileW(path.Wide().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Opened();
}

bool CNativeFile::CreateTemporary()
{
    Close();
    m_path = NativePath();
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"fer", 0, name) == 0)
        return Failed();
    m_handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return Opened();
}

bool CNativeFile::IsOpen() const
{
    return m_handle != nullptr;
}

qint64 CNativeFile::Read(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        DWORD count = 0;
        const DWORD chunk = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!ReadFile(Handle(m_handle), data + done, chunk, &count, nullptr)) {
            Failed();
            return -1;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

bool CNativeFile::Write(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        DWORD count = 0;
        const DWORD chunk = DWORD(qMin<qint64>(size - done, 1 << 30));
        if (!WriteFile(Handle(m_handle), data + done, chunk, &count, nullptr) || count == 0)
            return Failed();
        done += count;
    }
    return true;
}

bool CNativeFile::WriteAt(quint64 offset, const char* data, qint64 size)
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER current{};
    if (!SetFilePointerEx(Handle(m_handle), zero, &current, FILE_CURRENT))
        return Failed();
    const bool written = Seek(offset) && Write(data, size);
    if (!SetFilePointerEx(Handle(m_handle), current, nullptr, FILE_BEGIN))
        return Failed();
    return written;
}

bool CNativeFile::Seek(quint64 offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(Handle(m_handle), to, nullptr, FILE_BEGIN) || Failed();
}

qint64 CNativeFile::Size() const
{
    LARGE_INTEGER size{};
    return m_handle && GetFileSizeEx(Handle(m_handle), &size) ? qint64(size.QuadPart) : -1;
}

FileStamp CNativeFile::Stamp() const
{
    FileStamp stamp;
    LARGE_INTEGER size{};
    FILETIME written{};
    if (m_handle && GetFileSizeEx(Handle(m_handle), &size)
        && GetFileTime(Handle(m_handle), nullptr, nullptr, &written)) {
        stamp.size = qint64(size.QuadPart);
        stamp.modified = (qint64(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
    return stamp;
}

bool CNativeFile::Truncate(quint64 size)
{
    return (Seek(size) && SetEndOfFile(Handle(m_handle))) || Failed();
}

bool CNativeFile::Flush()
{
    ReportDiskFlush(DiskFlushKind::File, m_path);
    return FlushFileBuffers(Handle(m_handle)) || Failed();
}

void CNativeFile::StartWriteBack()
{
}

bool CNativeFile::Close()
{
    if (!m_handle)
        return true;
    const bool closed = CloseHandle(Handle(m_handle));
    m_handle = nullptr;
    return closed || Failed();
}

#else

bool CNativeFile::Opened()
{
    if (m_fd < 0)
        return Failed();
    m_error.clear();
    return true;
}

bool CNativeFile::OpenExisting(const NativePath& path)
{
    Close();
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    return Opened();
}

bool CNativeFile::OpenRead(const NativePath& path, bool followLink)
{
    Close();
    m_path = path;
    // Opened without waiting, so that a pipe cannot hold the caller, and asked what it is
    // before a byte is read: a device would give endless data.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    m_fd = ::open(path.c_str(), flags);
    if (!Opened())
        return false;
    struct stat status {};
    const bool looked = ::fstat(m_fd, &status) == 0;
    if (looked && S_ISREG(status.st_mode))
        return true;
    const int error = !looked ? errno : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    Close();
    errno = error;
    return Failed();
}

bool CNativeFile::CreateNew(const NativePath& path)
{
    Close();
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return Opened();
}

bool CNativeFile::CreateTruncated(const NativePath& path)
{
    Close();
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return Opened();
}

bool CNativeFile::CreateTemporary()
{
    Close();
    m_path = NativePath();
    const char* variable = std::getenv("TMPDIR");
    const QByteArray folder = variable && *variable ? QByteArray(variable) : QByteArray("/tmp");
#ifdef O_TMPFILE
    m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return Opened();
#endif
    // Named after us, so that one left behind between the two calls tells whose it is.
    QByteArray name = folder + "/ferrolo-entries-XXXXXX";
    m_fd = ::mkstemp(name.data());
    if (m_fd >= 0) {
        ::unlink(name.constData());
        ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    }
    return Opened();
}

void CNativeFile::Adopt(int descriptor)
{
    Close();
    m_fd = descriptor;
    m_error.clear();
}

int CNativeFile::Release()
{
    const int descriptor = m_fd;
    m_fd = -1;
    return descriptor;
}

bool CNativeFile::IsOpen() const
{
    return m_fd >= 0;
}

qint64 CNativeFile::Read(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::read(m_fd, data + done, size_t(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            Failed();
            return -1;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

bool CNativeFile::Write(const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::write(m_fd, data + done, size_t(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Failed();
        done += count;
    }
    return true;
}

bool CNativeFile::WriteAt(quint64 offset, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::pwrite(m_fd, data + done, size_t(size - done), off_t(offset + quint64(done)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Failed();
        done += count;
    }
    return true;
}

bool CNativeFile::Seek(quint64 offset)
{
    return ::lseek(m_fd, off_t(offset), SEEK_SET) >= 0 || Failed();
}

qint64 CNativeFile::Size() const
{
    struct stat status {};
    return m_fd >= 0 && ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
}

FileStamp CNativeFile::Stamp() const
{
    FileStamp stamp;
    struct stat status {};
    if (m_fd >= 0 && ::fstat(m_fd, &status) == 0) {
        stamp.size = qint64(status.st_size);
        stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
    return stamp;
}

bool CNativeFile::Truncate(quint64 size)
{
    return (::ftruncate(m_fd, off_t(size)) == 0 && Seek(size)) || Failed();
}

bool CNativeFile::Flush()
{
    ReportDiskFlush(DiskFlushKind::File, m_path);
#ifdef __APPLE__
    // The only call there that reaches the disk rather than its cache.
    return ::fcntl(m_fd, F_FULLFSYNC) == 0 || Failed();
#else
    int result = ::fdatasync(m_fd);
    while (result != 0 && errno == EINTR)
        result = ::fdatasync(m_fd);
    return result == 0 || Failed();
#endif
}

void CNativeFile::StartWriteBack()
{
    ::StartWriteBack(m_fd);
}

bool CNativeFile::Close()
{
    if (m_fd < 0)
        return true;
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 || Failed();
}

#endif

bool FlushFile(const NativePath& path, QString* reason)
{
    CNativeFile file;
    if (!file.OpenExisting(path) || !file.Flush()) {
        if (reason)
            *reason = file.ErrorText();
        return false;
    }
    return true;
}
