/*
 * Flushes a folder or its whole file system through a descriptor opened for that one call.
 * WithFolder carries the opening, the retry and the error text for both.
 */
#include "platform/DiskFlush.h"
#include "platform/DiskFlushCalls.h"

#include "platform/unix/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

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
    // O_DIRECTORY makes the open fail on anything but a folder.
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return Failed(reason);
    int result = call(fd.Get());
    // A signal can break the call off before it is done, which is no failure.
    while (result != 0 && errno == EINTR)
        result = call(fd.Get());
    // The reason is taken from errno before `fd` is closed on return.
    return result == 0 || Failed(reason);
}

} // namespace

bool FileSystemSyncCoversPackages()
{
    return true;
}

// Offset 0 with length 0 means the whole file.
void StartWriteBack(int descriptor)
{
#ifdef __linux__
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(descriptor);
#endif
}

namespace disk_flush {

bool FlushFolderEntries(const NativePath& folder, QString* reason)
{
    return WithFolder(folder, reason, [](int fd) { return ::fsync(fd); });
}

bool FlushFileSystem(const NativePath& folder, QString* reason)
{
#ifdef __linux__
    return WithFolder(folder, reason, [](int fd) { return ::syncfs(fd); });
#else
    // sync() reports no result, so this branch has no failure to tell.
    Q_UNUSED(folder);
    Q_UNUSED(reason);
    ::sync();
    return true;
#endif
}

} // namespace disk_flush
