/*
 * Turns what the system tells of a file into the state (device, inode, size, two times) by which a
 * later change to it shows; a link is described itself, not its target.
 */
#include "support/ContentDigests.h"

#include "support/PosixFileTree.h"

#include <sys/stat.h>

namespace posix_tree {

WrittenFileState WrittenStateOf(const struct stat& info)
{
    // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
    const auto nanoseconds = [](const struct timespec& time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {quint64(info.st_dev), quint64(info.st_ino), quint64(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

} // namespace posix_tree

bool WrittenStateAt(const NativePath& path, WrittenFileState& state)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    state = posix_tree::WrittenStateOf(info);
    return true;
}
