// Windows has neither call for an ordinary user (see DiskFlush.h): both say true without one.
#include "platform/DiskFlush.h"
#include "platform/DiskFlushCalls.h"

bool FileSystemSyncCoversPackages()
{
    return false;
}

namespace disk_flush {

bool FlushFolderEntries(const NativePath& folder, QString* reason)
{
    Q_UNUSED(folder);
    Q_UNUSED(reason);
    return true;
}

bool FlushFileSystem(const NativePath& folder, QString* reason)
{
    Q_UNUSED(folder);
    Q_UNUSED(reason);
    return true;
}

} // namespace disk_flush
