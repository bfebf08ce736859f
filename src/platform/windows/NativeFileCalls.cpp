/*
 * Reads and writes one file through a Win32 handle. The methods that open a file close the one in
 * hand first, and Opened() turns the result of CreateFileW into the object's state, in which a
 * null handle means closed. Reads and writes go through the handle's own file position, which Seek
 * moves and WriteAt puts back. Failures of the system calls end in Failed(), called before another
 * system call can replace the last error.
 */
#include "platform/NativeFile.h"

#include "platform/DiskFlush.h"

#include <windows.h>

namespace {

HANDLE Handle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

bool CNativeFile::Opened()
{
    // CreateFileW marks failure with INVALID_HANDLE_VALUE, not null; without this change IsOpen()
    // and Close() would take a failed open for an open file.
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
    // A link is opened as itself, and the content already there is kept.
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
    // A name can also lead to a device or a pipe, which has no fixed size or content to read as a
    // file.
    if (GetFileType(Handle(m_handle)) != FILE_TYPE_DISK) {
        Close();
        // Set after Close(), whose CloseHandle could replace the last error.
        SetLastError(ERROR_INVALID_FUNCTION);
        return Failed();
    }
    return true;
}

bool CNativeFile::CreateNew(const NativePath& path)
{
    Close();
    m_path = path;
    // CREATE_NEW fails when the name is taken, so no existing file is overwritten.
    m_handle = CreateFileW(path.Wide().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Opened();
}

bool CNativeFile::CreateTruncated(const NativePath& path)
{
    Close();
    m_path = path;
    const DWORD attributes = GetFileAttributesW(path.Wide().c_str());
    // CREATE_ALWAYS would follow a link and empty its target, so a link is refused. A missing file
    // gives INVALID_FILE_ATTRIBUTES and goes on to be created.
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
    // GetTempFileNameW has already created an empty file to hold the name, so CREATE_NEW would
    // fail here. The system deletes the file when the handle is closed.
    m_handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return Opened();
}

bool CNativeFile::IsOpen() const
{
    return m_handle != nullptr;
}

qint64 CNativeFile::ReadOnce(char* data, qint64 size)
{
    DWORD count = 0;
    // ReadFile takes a 32-bit count: 4 GiB would be cut to 0, so one call asks for 1 GiB at most
    // and the caller must go on with the rest.
    const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
    return ReadFile(Handle(m_handle), data, chunk, &count, nullptr) ? qint64(count) : -1;
}

qint64 CNativeFile::WriteOnce(const char* data, qint64 size, qint64 at)
{
    // Always at the current position: WriteAt moves it where the bytes go.
    Q_UNUSED(at);
    DWORD count = 0;
    const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
    return WriteFile(Handle(m_handle), data, chunk, &count, nullptr) ? qint64(count) : -1;
}

bool CNativeFile::WriteAt(quint64 offset, const char* data, qint64 size)
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER current{};
    if (!SetFilePointerEx(Handle(m_handle), zero, &current, FILE_CURRENT))
        return Failed();
    // A failed write does not return at once, because the old position is to be restored first.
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
    // When either query fails, the stamp keeps its default values rather than being half filled.
    if (m_handle && GetFileSizeEx(Handle(m_handle), &size)
        && GetFileTime(Handle(m_handle), nullptr, nullptr, &written)) {
        stamp.size = qint64(size.QuadPart);
        stamp.modified = (qint64(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    }
    return stamp;
}

bool CNativeFile::Truncate(quint64 size)
{
    // SetEndOfFile cuts or extends the file at the current position, so Seek comes first, and the
    // position stays at the new end.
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
    // Cleared even when CloseHandle failed, so that the same handle is never closed twice.
    m_handle = nullptr;
    return closed || Failed();
}
