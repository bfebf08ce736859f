/*
 * Announces flushes to an optional hook, then passes the work to the `disk_flush` calls and
 * returns their result.
 */
#include "platform/DiskFlush.h"

#include "platform/DiskFlushCalls.h"

namespace {

DiskFlushHook& Hook()
{
    // Built on first use, so it is ready even for a call made during static initialisation. No
    // lock guards it.
    static DiskFlushHook hook;
    return hook;
}

} // namespace

void SetDiskFlushHook(DiskFlushHook hook)
{
    Hook() = std::move(hook);
}

void ReportDiskFlush(DiskFlushKind kind, const NativePath& path)
{
    // Calling an empty std::function would throw.
    if (Hook())
        Hook()(kind, path);
}

bool SyncFolder(const NativePath& folder, QString* reason)
{
    ReportDiskFlush(DiskFlushKind::Folder, folder);
    return disk_flush::FlushFolderEntries(folder, reason);
}

bool SyncFileSystemOf(const NativePath& folder, QString* reason)
{
    ReportDiskFlush(DiskFlushKind::FileSystem, folder);
    return disk_flush::FlushFileSystem(folder, reason);
}

void StartFileSystemWriteBack(const NativePath& folder)
{
    disk_flush::FlushFileSystem(folder, nullptr);
}
