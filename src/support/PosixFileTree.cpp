#include "support/PosixFileTree.h"

#ifndef Q_OS_WIN

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#endif

namespace posix_tree {
namespace {

// An open descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and tells whether everything written reached the file.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int m_fd;
};

struct FolderEntry {
    std::string name;
    unsigned char type;  // DT_* as the search read it; DT_UNKNOWN where it could not tell
};

// A folder below `parent`, never reached through a link.
int OpenFolderAt(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entries of an open folder in the order of the search, "." and ".." left out. They are
// collected first, so that the walk never changes a folder while its search is open.
bool ReadFolder(int folder, std::vector<FolderEntry>& entries)
{
    const int searchFd = ::dup(folder);
    if (searchFd < 0)
        return false;
    DIR* search = ::fdopendir(searchFd);
    if (!search) {
        ::close(searchFd);
        return false;
    }
    ::rewinddir(search);
    errno = 0;
    while (const dirent* entry = ::readdir(search)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({name, entry->d_type});
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(search);
    return complete;
}

unsigned char TypeOfMode(mode_t mode)
{
    if (S_ISLNK(mode))
        return DT_LNK;
    if (S_ISDIR(mode))
        return DT_DIR;
    if (S_ISREG(mode))
        return DT_REG;
    return DT_UNKNOWN;
}

// The entry's own type (a link is a link), looked up only where the search could not tell.
unsigned char TypeAt(int folder, const FolderEntry& entry)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type;
    struct stat info;
    if (::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return TypeOfMode(info.st_mode);
}

// Moves all bytes of `in` (`size` bytes when opened) to `out`: on Linux with the kernel's
// copy paths (copy_file_range, then sendfile), elsewhere, or where neither works, with plain
// reads and writes. `progress` is called after every chunk of a large file.
bool CopyContent(int in, off_t size, int out, const Progress& progress)
{
#ifdef Q_OS_LINUX
    constexpr off_t kChunk = off_t(64) << 20;
    bool useCopyRange = true;
    off_t copied = 0;
    for (;;) {
        // The copy ends when the size found on opening is reached, without a last call that
        // only finds the end; a file that shrank meanwhile ends early.
        const size_t want = size_t(copied < size ? std::min(size - copied, kChunk) : kChunk);
        const ssize_t moved = useCopyRange ? ::copy_file_range(in, nullptr, out, nullptr, want, 0)
                                           : ::sendfile(out, in, nullptr, want);
        if (moved == 0)
            return true;
        if (moved > 0) {
            copied += moved;
            if (progress)
                progress();
            if (copied == size)
                return true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (!useCopyRange || (errno != EXDEV && errno != ENOSYS && errno != EINVAL
                              && errno != EOPNOTSUPP && errno != EPERM))
            break;
        useCopyRange = false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#else
    Q_UNUSED(size);
#endif
    std::vector<char> buffer(size_t(1) << 16);
    for (;;) {
        const ssize_t read = ::read(in, buffer.data(), buffer.size());
        if (read == 0)
            return true;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out, buffer.data() + written, size_t(read - written));
            if (n < 0 && errno != EINTR)
                return false;
            written += std::max<ssize_t>(n, 0);
        }
        if (progress)
            progress();
    }
}

// Copies the regular file `sourceName` of `sourceFolder` onto `destinationName` of
// `destinationFolder` (descriptors, or AT_FDCWD with paths). A link at the destination is
// replaced, never written through: it may point at a file outside the package. Anything but
// a regular file at the source (a pipe would block the copy for ever) fails.
bool CopyFileAt(int sourceFolder, const char* sourceName, bool followLink, int destinationFolder,
                const char* destinationName, const Progress& progress)
{
    if (progress)
        progress();
    const int openFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    Descriptor in(::openat(sourceFolder, sourceName, openFlags));
    struct stat info;
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    const int createFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    const mode_t mode = info.st_mode & 0777;
    int out = ::openat(destinationFolder, destinationName, createFlags, mode);
    if (out < 0 && errno == ELOOP && ::unlinkat(destinationFolder, destinationName, 0) == 0)
        out = ::openat(destinationFolder, destinationName, createFlags, mode);
    Descriptor destination(out);
    if (!destination.IsOpen())
        return false;
    const bool copied = CopyContent(in.Get(), info.st_size, destination.Get(), progress);
    return destination.Close() && copied;
}

// Recreates the link `sourceName` as `destinationName`, replacing a link or file there (not a
// folder). The link is copied as it is, so a loop can never be walked into.
bool CopyLinkAt(int sourceFolder, const char* sourceName, int destinationFolder,
                const char* destinationName)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(sourceFolder, sourceName, target.data(), target.size());
        if (length < 0)
            return false;
        if (size_t(length) < target.size()) {
            target.resize(size_t(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    struct stat existing;
    if (::fstatat(destinationFolder, destinationName, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode) || ::unlinkat(destinationFolder, destinationName, 0) != 0)
            return false;
    }
    return ::symlinkat(target.c_str(), destinationFolder, destinationName) == 0;
}

bool CopyFolderAt(int sourceFolder, const char* sourceName, int destinationFolder,
                  const char* destinationName, const Progress& progress);

// Copies every entry of the open folder `source` into the open folder `destination`.
bool CopyFolderContent(int source, int destination, const Progress& progress)
{
    std::vector<FolderEntry> entries;
    if (!ReadFolder(source, entries))
        return false;
    for (const FolderEntry& entry : entries) {
        const char* name = entry.name.c_str();
        bool copied = true;
        switch (TypeAt(source, entry)) {
        case DT_DIR:
            copied = CopyFolderAt(source, name, destination, name, progress);
            break;
        case DT_LNK:
            copied = CopyLinkAt(source, name, destination, name);
            break;
        case DT_REG:
            copied = CopyFileAt(source, name, false, destination, name, progress);
            break;
        case DT_UNKNOWN:
            copied = false;  // gone since the search, or not to be looked at
            break;
        default:
            break;  // pipes, devices and sockets have no place in a package
        }
        if (!copied)
            return false;
    }
    return true;
}

// Copies the folder `sourceName` into `destinationName`, which is made when missing and
// merged into when it is a folder already; a file or link in its place fails the copy.
bool CopyFolderAt(int sourceFolder, const char* sourceName, int destinationFolder,
                  const char* destinationName, const Progress& progress)
{
    const Descriptor source(OpenFolderAt(sourceFolder, sourceName));
    if (!source.IsOpen())
        return false;
    // Not the source's permission bits: a read-only source folder must still be filled.
    if (::mkdirat(destinationFolder, destinationName, 0777) != 0 && errno != EEXIST)
        return false;
    const Descriptor destination(OpenFolderAt(destinationFolder, destinationName));
    return destination.IsOpen() && CopyFolderContent(source.Get(), destination.Get(), progress);
}

bool MeasureFolderContent(int folder, bool recurse, quint64& size, int& subFolders, int& files)
{
    std::vector<FolderEntry> entries;
    if (!ReadFolder(folder, entries))
        return false;
    bool result = true;
    for (const FolderEntry& entry : entries) {
        const char* name = entry.name.c_str();
        if (TypeAt(folder, entry) == DT_DIR) {
            if (!recurse)
                continue;
            ++subFolders;
            const Descriptor child(OpenFolderAt(folder, name));
            result = child.IsOpen()
                     && MeasureFolderContent(child.Get(), recurse, size, subFolders, files);
            continue;
        }
        // A file, a link (as itself: the length of the text it holds) or anything else.
        ++files;
        struct stat info;
        result = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (result && !S_ISDIR(info.st_mode))
            size += quint64(info.st_size);
    }
    return result;
}

} // namespace

bool CopyEntry(const char* source, const char* destination, const Progress& progress)
{
    struct stat info;
    if (::lstat(source, &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return CopyLinkAt(AT_FDCWD, source, AT_FDCWD, destination);
    if (S_ISDIR(info.st_mode))
        return CopyFolderAt(AT_FDCWD, source, AT_FDCWD, destination, progress);
    if (S_ISREG(info.st_mode))
        return CopyFileAt(AT_FDCWD, source, false, AT_FDCWD, destination, progress);
    return true;  // pipes, devices and sockets have no place in a package
}

bool CopyFileContent(const char* source, const char* destination, const Progress& progress)
{
    return CopyFileAt(AT_FDCWD, source, true, AT_FDCWD, destination, progress);
}

bool MeasureEntries(const char* path, bool recurse, quint64& size, int& subFolders, int& files)
{
    // The folder asked for may itself be reached through a link; below it none is followed.
    const Descriptor folder(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() && MeasureFolderContent(folder.Get(), recurse, size, subFolders, files);
}

} // namespace posix_tree

#endif
