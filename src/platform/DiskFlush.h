// Forcing what was written onto the disk, so that a file renamed into place, or a package
// reported made, survives a power cut. Each call says false, with the system's reason, when the
// disk did not take the data: a failed flush is a failed write.
#pragma once

#include "platform/NativePath.h"

#include <QString>

#include <functional>

// Forces the folder's own entries onto the disk, so that a file just renamed into it keeps its
// new name. Windows keeps folder entries in the file system's journal and has no such call for
// a folder: true there without a call.
bool SyncFolder(const NativePath& folder, QString* reason = nullptr);

// Forces every file written to the file system that holds `folder` onto the disk: syncfs on
// Linux, sync on other POSIX systems. Windows has no such call for an ordinary user, and a
// flush per file of a package costs more than writing it: true there without a call; the
// files that take the place of others (logs, documents, archives) were flushed one by one.
bool SyncFileSystemOf(const NativePath& folder, QString* reason = nullptr);

// True where SyncFileSystemOf forces a whole package onto the disk; false on Windows, where it
// makes no call. Only then may a file of a package under construction be left to that sync.
bool FileSystemSyncCoversPackages();

// Hands everything written to the file system that holds `folder` to the disk ahead of a
// SyncFileSystemOf that decides, waiting for the disk as that does. Nothing is reported or
// heard by the flush hook: the deciding flush says what failed.
void StartFileSystemWriteBack(const NativePath& folder);

#ifndef _WIN32
// Starts writing the content of the file open as `descriptor` out to the disk, without
// waiting for it: a flush of the whole file system later finds that much done. Linux only;
// elsewhere nothing happens. Nothing is reported: the flush that follows says what failed.
void StartWriteBack(int descriptor);
#endif

// What a flush forced onto the disk.
enum class DiskFlushKind { File, Folder, FileSystem };
// Hears every flush just before it is done, with the path it is done on. For tests only, to
// show the order of flushes and renames; set it while no run works, clear it with {}.
using DiskFlushHook = std::function<void(DiskFlushKind kind, const NativePath& path)>;
void SetDiskFlushHook(DiskFlushHook hook);
// Calls the hook, when one is set (for the flushing calls of this layer).
void ReportDiskFlush(DiskFlushKind kind, const NativePath& path);
