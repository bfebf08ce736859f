#include "platform/DiskFlush.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

DiskFlushHook& Hook()
{
    static DiskFlushHook hook;
    return hook;
}

#ifndef _WIN32
bool Failed(QString* reason)
{
    if (reason)
        *reason = qt_error_string(-1);
    return false;
}

// Runs `call` on the folder opened for reading; false with the reason when either fails.
template <typename Call>
bool WithFolder(const NativePath& folder, QString* reason, Call call)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Failed(reason);
    int result = call(fd);
    while (result != 0 && errno == EINTR)
        result = call(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result == 0 || Failed(reason);
}
#endif

} // namespace

void SetDiskFlushHook(DiskFlushHook hook)
{
    Hook() = std::move(hook);
}

void ReportDiskFlush(DiskFlushKind kind, const NativePath& path)
{
    if (Hook())
        Hook()(kind, path);
}

#ifndef _WIN32
void StartWriteBack(int descriptor)
{
#ifdef __linux__
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(descriptor);
#endif
}
#endif

bool SyncFolder(const NativePath& folder, QString* reason)
{
    ReportDiskFlush(DiskFlushKind::Folder, folder);
#ifdef _WIN32
    Q_UNUSED(reason);
    return true;
#else
    return WithFolder(folder, reason, [](int fd) { return ::fsync(fd); });
#endif
}

bool SyncFileSystemOf(const NativePath& folder, QString* reason)
{
    ReportDiskFlush(DiskFlushKind::FileSystem, folder);
#if defined(_WIN32)
    Q_UNUSED(reason);
    return true;
#elif defined(__linux__)
    return WithFolder(folder, reason, [](int fd) { return ::syncfs(fd); });
#else
    ::sync();
    Q_UNUSED(reason);
    return true;
#endif
}
