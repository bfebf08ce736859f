// Named pipes for the tests that show a pipe is never read as a document or copied.
#pragma once

#include "support/FileSystem.h"

#include <QString>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Makes a named pipe at `path`; false when that failed, and always on Windows, which has none.
inline bool MakeFifo(const QString& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(ToFsPath(path).c_str(), 0600) == 0;
#endif
}
