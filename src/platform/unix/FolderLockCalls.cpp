/*
 * Holds the lock through flock on an open descriptor of the folder; closing that descriptor gives
 * it up.
 */
#include "platform/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include <utility>

CFolderLock::Result CFolderLock::Acquire(const NativePath& folder)
{
    Release();
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.IsOpen())
        return Result::Unavailable;
    // LOCK_NB fails at once instead of waiting. On failure the local descriptor closes itself and
    // the members stay empty.
    if (::flock(descriptor.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    m_descriptor = std::move(descriptor);
    m_folder = folder.Text();
    return Result::Acquired;
}

void CFolderLock::Release()
{
    m_descriptor.Close();
    m_folder.clear();
}
