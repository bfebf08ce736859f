/*
 * Locks a folder for as long as one handle or descriptor of it stays open. Acquire drops the
 * former lock first and stores the new handle and folder text only once the lock is won, so a
 * failed try leaves the object holding nothing. Release closes and resets both, so it can be
 * called again without closing twice.
 */
#include "platform/FolderLock.h"


#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

CFolderLock::~CFolderLock()
{
    Release();
}

#ifdef _WIN32

CFolderLock::Result CFolderLock::Acquire(const NativePath& folder)
{
    Release();
    const std::wstring path = folder.Wide();
    // Sharing everything but the right to add files: the share check makes a second lock fail
    // at once, and nothing else asks for that right on a folder.
    HANDLE handle = CreateFileW(path.c_str(), FILE_ADD_FILE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? Result::HeldElsewhere
                                                         : Result::Unavailable;
    m_handle = handle;
    m_folder = folder.Text();
    return Result::Acquired;
}

void CFolderLock::Release()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
    m_folder.clear();
}

#else

CFolderLock::Result CFolderLock::Acquire(const NativePath& folder)
{
    Release();
    const int descriptor =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return Result::Unavailable;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno: EWOULDBLOCK means another holder, any other
        // error that no lock can be had.
        const bool held = errno == EWOULDBLOCK;
        ::close(descriptor);
        return held ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_descriptor = descriptor;
    m_folder = folder.Text();
    return Result::Acquired;
}

void CFolderLock::Release()
{
    // 0 is a valid descriptor, so -1 stands for none held.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_folder.clear();
}

#endif
