// Measuring a folder: its size and counts, as the copy would take them, walked in parallel
// over its sub-folders. Paths as for FileSystem.h.
#pragma once

#include "platform/NativePath.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QtGlobal>

// Total size in bytes of the files below `path` (only its own files when `recurse` is
// false). With `quickDrive` and a file-system root, the space in use on that file system
// instead, counts 0. The result is false when the folder cannot be searched, when the entry
// measured last could not be read, or when `stop` said stop (asked per file); `progress`
// hears the files measured so far. A link counts as what it points to; a loop, a link that
// points nowhere, a pipe, a device or a socket counts nothing. Counts may be null.
bool MeasureFolder(const NativePath& path, bool recurse, bool quickDrive, quint64* size,
                   int* subFolderCount = nullptr, int* fileCount = nullptr,
                   const CStopToken& stop = CStopToken::Never(),
                   const ProgressReport& progress = ProgressReport());
