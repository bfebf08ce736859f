/*
 * Gives a file's state only for a regular file with one hard link, never through a final link.
 */
#include "support/CopiedFiles.h"

#include "support/PosixFileTree.h"

#include <sys/stat.h>

bool SoleFileStateAt(const NativePath& path, WrittenFileState& state)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1)
        return false;
    state = posix_tree::WrittenStateOf(info);
    return true;
}
