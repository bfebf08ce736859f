// Copying a file or a whole folder in one call, as the tests and their fixtures lay out sources:
// the run itself copies through CopyTree and CopyFileContent, whose rules this keeps.
#pragma once

#include "platform/NativePath.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

// Copies a file, or a folder with everything in it, to the full destination path, replacing
// existing files and keeping their modification times. A link is copied as what it points
// to; a link already at a destination is replaced, never written through. Loops, links that
// point nowhere, pipes, devices and sockets are left out. False at the first failure, and
// when `stop` said stop (asked per file and per 64 MiB). `progress` hears the bytes copied so
// far after every file and every 64 MiB of a large one.
bool CopyFileTo(const NativePath& source, const NativePath& destination,
                const CStopToken& stop = CStopToken::Never(),
                const ProgressReport& progress = ProgressReport());
