// What the file helpers of FileSystem.cpp ask of the system, one half per system
// (unix/FileSystemCalls.cpp, relative to open folders; windows/FileSystemCalls.cpp).
#pragma once

#include "platform/NativePath.h"
#include "support/ErrorRecord.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QString>

#include <filesystem>

namespace file_system {

// Removes the entries below the folder at `folder` (never entering a link), going on past
// those that cannot be removed; false only when `stop` said stop.
bool RemoveContent(const std::filesystem::path& folder, const CStopToken& stop,
                   const ProgressReport& progress);

// Copies the file `source` onto `temporary` (a file there replaced, the source's modification
// time kept), once more when the source changed while it was read; `changed` (when given)
// tells that it changed on that read too. A failure to write is put in `writeFailure` (when
// given) under the name `destination`, which the temporary file stands in for. False when the
// copy failed or `stop` said stop.
bool CopyToTemporary(const NativePath& source, const QString& temporary,
                     const NativePath& destination, const CStopToken& stop, bool* changed,
                     ErrorRecord* writeFailure);

// True when this program may make entries in the folder at `folder`.
bool MayWriteInto(const NativePath& folder);

} // namespace file_system
