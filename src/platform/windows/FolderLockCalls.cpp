#include "platform/FolderLock.h"

#include <windows.h>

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
