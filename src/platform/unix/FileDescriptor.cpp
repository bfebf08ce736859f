/*
 * Closes a descriptor once by setting the member to -1 whenever ownership leaves it.
 */
#include "platform/unix/FileDescriptor.h"

#include <unistd.h>

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int FileDescriptor::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool FileDescriptor::Close()
{
    // Released first, so a failed close is not repeated by the destructor.
    const int fd = Release();
    return fd >= 0 && ::close(fd) == 0;
}
