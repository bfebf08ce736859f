// What the flushes of DiskFlush.cpp ask of the system, one half per system
// (unix/DiskFlushCalls.cpp, windows/DiskFlushCalls.cpp).
#pragma once

#include "platform/NativePath.h"

#include <QString>

namespace disk_flush {

// Forces the folder's own entries onto the disk; false, with the reason, when that failed.
bool FlushFolderEntries(const NativePath& folder, QString* reason);
// Forces everything written to the file system that holds `folder` onto the disk.
bool FlushFileSystem(const NativePath& folder, QString* reason);

} // namespace disk_flush
