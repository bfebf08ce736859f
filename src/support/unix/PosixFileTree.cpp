#include "support/PosixFileTree.h"

#include "support/ChangingFiles.h"
#include "support/ContentDigests.h"
#include "support/CopiedFiles.h"
#include "support/Sha256.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/openat2.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#endif

namespace {

// The file at `relativePath` below `folder` in one call, where the kernel can do that (Linux
// from 5.6): no link followed and nothing outside `folder` reached, as the walk one folder at a
// time opens it; a checksum list of a hundred thousand files took three opens per file that
// way. -1 when the call is missing or failed: the walk then opens it, and says why not.
int OpenBeneathWithoutLinks(int folder, const QByteArray& relativePath, int flags)
{
#ifdef Q_OS_LINUX
    open_how how{};
    how.flags = quint64(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    return int(::syscall(SYS_openat2, folder, relativePath.constData(), &how, sizeof how));
#else
    Q_UNUSED(folder);
    Q_UNUSED(relativePath);
    Q_UNUSED(flags);
    return -1;
#endif
}

} // namespace

namespace posix_tree {

void FolderTrail::Push(std::shared_ptr<const FolderHandle> folder, const std::string& name,
                       bool throughLink)
{
    Folder added;
    struct stat info;
    // A folder that cannot be told again is never let go.
    added.keepOpen = ::fstat(folder->Get(), &info) != 0;
    if (!added.keepOpen) {
        added.device = info.st_dev;
        added.inode = info.st_ino;
    }
    added.handle = std::move(folder);
    added.name = name;
    added.throughLink = throughLink;
    m_folders.push_back(std::move(added));
    ++m_open;
    LetGoAboveBudget();
}

void FolderTrail::PushAbsent()
{
    Folder added;
    added.absent = true;
    m_folders.push_back(std::move(added));
}

void FolderTrail::LetGoAboveBudget()
{
    // The first folder stays: everything else is found again from it.
    m_nextToLetGo = std::max<size_t>(m_nextToLetGo, 1);
    while (m_open > kOpenFolderBudget && m_nextToLetGo + 1 < m_folders.size()) {
        Folder& folder = m_folders[m_nextToLetGo++];
        if (folder.handle && !folder.keepOpen) {
            folder.handle.reset();
            --m_open;
        }
    }
}

bool FolderTrail::IsSame(int fd, const Folder& folder) const
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && info.st_dev == folder.device && info.st_ino == folder.inode;
}

int FolderTrail::OpenByNames(size_t index) const
{
    size_t open = index;
    while (open > 0 && !m_folders[open].handle)
        --open;
    if (!m_folders[open].handle) {
        errno = ENOENT;
        return -1;
    }
    FileDescriptor fd(::dup(m_folders[open].handle->Get()));
    for (size_t next = open + 1; fd.IsOpen() && next <= index; ++next) {
        const Folder& folder = m_folders[next];
        fd = FileDescriptor(OpenFolderAt(fd.Get(), folder.name.c_str(), folder.throughLink));
        if (fd.IsOpen() && !IsSame(fd.Get(), folder)) {
            errno = ENOENT;
            return -1;
        }
    }
    return fd.Release();
}

int FolderTrail::Reopen(size_t index, const Folder& below) const
{
    const Folder& folder = m_folders[index];
    // The usual way back is one step; a sub-folder entered through a link has another "..".
    if (below.handle && !below.throughLink) {
        FileDescriptor fd(OpenFolderAt(below.handle->Get(), "..", true));
        if (fd.IsOpen() && IsSame(fd.Get(), folder))
            return fd.Release();
    }
    return OpenByNames(index);
}

bool FolderTrail::Pop()
{
    const Folder left = std::move(m_folders.back());
    m_folders.pop_back();
    if (left.handle)
        --m_open;
    if (m_folders.empty())
        return true;
    Folder& last = m_folders.back();
    m_nextToLetGo = std::min(m_nextToLetGo, m_folders.size() - 1);
    if (last.handle || last.absent)
        return true;
    const int fd = Reopen(m_folders.size() - 1, left);
    if (fd < 0) {
        last.absent = true;
        return false;
    }
    last.handle = std::make_shared<const FolderHandle>(fd);
    ++m_open;
    return true;
}

int OpenFolderAt(int parent, const char* name, bool followLink)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

FileDescriptor OpenFileBelow(int folder, const QByteArray& relativePath, bool followLinks)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    FileDescriptor file(followLinks ? -1 : OpenBeneathWithoutLinks(folder, relativePath, flags));
    if (!file.IsOpen()) {
        const QList<QByteArray> names = relativePath.split('/');
        FileDescriptor below;
        int current = folder;
        for (int i = 0; i + 1 < names.size(); ++i) {
            below = FileDescriptor(OpenFolderAt(current, names.at(i).constData(), followLinks));
            if (!below.IsOpen())
                return FileDescriptor();
            current = below.Get();
        }
        file = FileDescriptor(::openat(current, names.last().constData(), flags));
    }
    struct stat info;
    if (file.IsOpen() && (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return file;
}

bool ReadFolder(int folder, std::vector<FolderEntry>& entries)
{
    FileDescriptor searchFd(::dup(folder));
    if (!searchFd.IsOpen())
        return false;
    DIR* search = ::fdopendir(searchFd.Get());
    if (!search)
        return false;
    // The search owns the descriptor from here on.
    searchFd.Release();
    ::rewinddir(search);
    errno = 0;
    while (const dirent* entry = ::readdir(search)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            entries.push_back({name, entry->d_type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(search);
    errno = error;
    return error == 0;
}

namespace {

// Where a failed move of bytes went wrong.
enum class MoveFailure { None, Read, Write, Stopped };

// Which side a failed kernel copy broke on, as far as its error number tells.
MoveFailure FailedSide(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? MoveFailure::Write
                                                                 : MoveFailure::Read;
}

#ifdef Q_OS_LINUX
// The kernel's copy_file_range cannot serve these two files (another file system, a file
// system without it): plain reads and writes can.
bool CopyRangeUnsupported(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP
           || error == EPERM;
}
#endif

// The block that plain reads and writes move through: one per thread, large enough that a
// file hashed on its way costs few system calls.
std::vector<char>& TransferBuffer()
{
    thread_local std::vector<char> buffer(size_t(1) << 20);
    return buffer;
}

// Adds `count` zero bytes to `hash`: a hole reads as zeros.
void HashZeros(CSha256& hash, off_t count)
{
    static const std::vector<char> zeros(size_t(1) << 16);
    for (; count > 0; count -= std::min(count, off_t(zeros.size())))
        hash.Add(zeros.data(), size_t(std::min(count, off_t(zeros.size()))));
}

// Moves all bytes of `in` (`size` bytes when opened) to `out`: on Linux with the kernel's
// copy paths (copy_file_range, then sendfile), elsewhere, or where neither works, with plain
// reads and writes. With `hash` the bytes must pass through here to be hashed: plain reads and
// writes only. `progress` hears of every chunk, and `stop` is asked after it. `copied`
// receives the bytes moved.
MoveFailure CopyContent(int in, off_t size, int out, CSha256* hash, const CStopToken& stop,
                        const ProgressReport& progress, off_t& copied)
{
    copied = 0;
    const auto reportChunk = [&](off_t moved) {
        copied += moved;
        if (progress)
            progress(quint64(copied));
        return !stop.Requested();
    };
#ifdef Q_OS_LINUX
    constexpr off_t kChunk = off_t(64) << 20;
    bool useCopyRange = true;
    for (;;) {
        if (hash)
            break;
        // The copy ends when the size found on opening is reached, without a last call that
        // only finds the end; a file that shrank meanwhile ends early.
        const size_t want = size_t(copied < size ? std::min(size - copied, kChunk) : kChunk);
        const ssize_t moved = useCopyRange ? ::copy_file_range(in, nullptr, out, nullptr, want, 0)
                                           : ::sendfile(out, in, nullptr, want);
        if (moved == 0)
            return MoveFailure::None;
        if (moved > 0) {
            if (!reportChunk(moved))
                return MoveFailure::Stopped;
            if (copied == size)
                return MoveFailure::None;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (!useCopyRange || !CopyRangeUnsupported(errno))
            break;
        useCopyRange = false;
    }
    // The kernel paths do not tell which side failed; the plain loop below does, going on from
    // where they left both files.
    if (!hash && errno != EINVAL && errno != ENOSYS && errno != EIO)
        return FailedSide(errno);
#else
    Q_UNUSED(size);
#endif
    std::vector<char>& buffer = TransferBuffer();
    for (;;) {
        const ssize_t read = ::read(in, buffer.data(), buffer.size());
        if (read == 0)
            return MoveFailure::None;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return MoveFailure::Read;
        }
        if (hash)
            hash->Add(buffer.data(), size_t(read));
        for (ssize_t written = 0; written < read;) {
            const ssize_t n = ::write(out, buffer.data() + written, size_t(read - written));
            if (n < 0 && errno != EINTR)
                return MoveFailure::Write;
            written += std::max<ssize_t>(n, 0);
        }
        if (!reportChunk(read))
            return MoveFailure::Stopped;
    }
}

#if defined(SEEK_DATA) && defined(SEEK_HOLE)

// Moves the bytes [`offset`, `end`) of `in` to the same place in `out`; ends early where `in`
// ends. With `hash` they pass through here and are added to it. `reached` hears the offset
// after every chunk and says whether to go on.
MoveFailure CopyRange(int in, int out, off_t offset, off_t end, CSha256* hash,
                      const std::function<bool(off_t)>& reached)
{
    constexpr off_t kChunk = off_t(1) << 20;
#ifdef Q_OS_LINUX
    bool useCopyRange = hash == nullptr;
#endif
    std::vector<char> buffer;
    while (offset < end) {
        const size_t want = size_t(std::min(end - offset, kChunk));
        ssize_t moved = -1;
#ifdef Q_OS_LINUX
        if (useCopyRange) {
            loff_t from = offset;
            loff_t to = offset;
            moved = ::copy_file_range(in, &from, out, &to, want, 0);
            if (moved < 0 && errno != EINTR) {
                if (!CopyRangeUnsupported(errno))
                    return FailedSide(errno);
                useCopyRange = false;
            }
        }
        if (!useCopyRange)
#endif
        {
            buffer.resize(want);
            moved = ::pread(in, buffer.data(), want, offset);
            if (moved < 0 && errno != EINTR)
                return MoveFailure::Read;
            if (hash && moved > 0)
                hash->Add(buffer.data(), size_t(moved));
            for (ssize_t written = 0; written < moved;) {
                const ssize_t n = ::pwrite(out, buffer.data() + written, size_t(moved - written),
                                           offset + written);
                if (n < 0 && errno != EINTR)
                    return MoveFailure::Write;
                written += std::max<ssize_t>(n, 0);
            }
        }
        if (moved == 0)
            return MoveFailure::None;
        if (moved < 0)
            continue;
        offset += moved;
        if (!reached(offset))
            return MoveFailure::Stopped;
    }
    return MoveFailure::None;
}

// Copies a file with holes (`size` bytes when opened) as one with the same holes: only the
// ranges that hold data are moved, and the copy gets the source's length. With `hash` the
// whole content is hashed, holes as the zeros they read as. Holes count as copied in
// `progress`. `length` receives the copy's length.
MoveFailure CopySparseContent(int in, off_t size, int out, CSha256* hash, const CStopToken& stop,
                              const ProgressReport& progress, off_t& length)
{
    const auto reached = [&](off_t offset) {
        if (progress)
            progress(quint64(offset));
        return !stop.Requested();
    };
    off_t offset = 0;
    while (offset < size) {
        const off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            // No data after `offset`: the rest is a hole.
            if (errno == ENXIO)
                break;
            return MoveFailure::Read;
        }
        // Data only beyond the length the file had when opened: it grew meanwhile.
        if (data >= size)
            break;
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return MoveFailure::Read;
        if (hash)
            HashZeros(*hash, data - offset);
        // Where the file ended inside the range (it shrank meanwhile), `offset` stops there.
        const MoveFailure failure = CopyRange(in, out, data, std::min(hole, size), hash,
                                              [&](off_t reachedOffset) {
                                                  offset = reachedOffset;
                                                  return reached(reachedOffset);
                                              });
        if (failure != MoveFailure::None)
            return failure;
        if (offset < std::min(hole, size))
            break;
    }
    // The length the source had when opened, or less where it has shrunk since.
    const off_t end = ::lseek(in, 0, SEEK_END);
    if (end < 0)
        return MoveFailure::Read;
    length = std::min(end, size);
    if (hash && length > offset)
        HashZeros(*hash, length - offset);
    if (::ftruncate(out, length) != 0)
        return MoveFailure::Write;
    return reached(length) ? MoveFailure::None : MoveFailure::Stopped;
}
#endif

// Copies the content of `in`, described by `info`, to `out`, adding it to `hash` when given;
// `copied` receives the length of the copy.
MoveFailure CopyFileContent(int in, const struct stat& info, int out, CSha256* hash,
                            const CStopToken& stop, const ProgressReport& progress, off_t& copied)
{
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    // Fewer blocks than bytes: the file has holes. Only then is it worth looking for them.
    if (off_t(info.st_blocks) * 512 < info.st_size)
        return CopySparseContent(in, info.st_size, out, hash, stop, progress, copied);
#endif
    return CopyContent(in, info.st_size, out, hash, stop, progress, copied);
}

// Another state of the file than `before` describes: another size or modification time.
bool StatusMoved(const struct stat& before, const struct stat& after)
{
    return before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec
           || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

// Copies `in` to `out` from their starts as CopyFileContent does, and once more when the
// source changed meanwhile (its status, then, in `info`). `changed` tells that it changed
// while it was read again too: the copy holds what that read found, and `hash` (when given)
// what that read added.
MoveFailure CopyWhileSteady(int in, struct stat& info, int out, const char* name, CSha256* hash,
                            const CStopToken& stop, const ProgressReport& progress, bool& changed)
{
    changed = false;
    for (int read = 0; read < 2; ++read) {
        if (read > 0 && ::lseek(in, 0, SEEK_SET) != 0)
            return MoveFailure::Read;
        if (read > 0 && (::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0))
            return MoveFailure::Write;
        if (hash)
            hash->Restart();
        off_t copied = 0;
        const MoveFailure failure = CopyFileContent(in, info, out, hash, stop, progress, copied);
        if (failure != MoveFailure::None)
            return failure;
        ReportContentRead(name);
        // One look at the open file after the copy tells a steady file from a changing one.
        struct stat after;
        if (::fstat(in, &after) != 0)
            return MoveFailure::Read;
        changed = copied != info.st_size || StatusMoved(info, after);
        if (!changed)
            return MoveFailure::None;
        info = after;
    }
    return MoveFailure::None;
}

} // namespace

int OpenWalkedFile(int folder, const char* name, bool followLink, const FileIdentity& expected,
                   struct stat& info, WalkedFile& found)
{
    found = WalkedFile::Same;
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    FileDescriptor fd(::openat(folder, name, flags));
    // A link where the walk saw a file, which is not followed.
    if (!fd.IsOpen() && errno == ELOOP && !followLink && expected.known) {
        found = WalkedFile::Replaced;
        return -1;
    }
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0)
        return -1;
    const bool regular = S_ISREG(info.st_mode);
    const bool same =
        !expected.known || FileIdentity{quint64(info.st_dev), quint64(info.st_ino), true} == expected;
    // Another file in the source folder itself is what the walk would find there now; one
    // behind a followed link may lie anywhere, and the walk's word on where is stale.
    if (regular && !same && !followLink)
        found = WalkedFile::Another;
    if (regular && (same || !followLink))
        return fd.Release();
    fd.Close();
    if (expected.known)
        found = WalkedFile::Replaced;
    errno = EINVAL;
    return -1;
}

FileCopy CopyFileAt(int sourceFolder, const char* sourceName, bool followLink,
                    const FileIdentity& expected, int destinationFolder, const char* destinationName, const CStopToken& stop,
                    const ProgressReport& progress, int* error, CContentDigests* digests)
{
    const auto ended = [error](FileCopy result, int number) {
        if (error)
            *error = number;
        return result;
    };
    const auto unreadable = [&ended](int number) { return ended(FileCopy::SourceUnreadable, number); };
    struct stat info;
    WalkedFile found = WalkedFile::Same;
    FileDescriptor in(OpenWalkedFile(sourceFolder, sourceName, followLink, expected, info, found));
    if (found == WalkedFile::Replaced)
        return FileCopy::Replaced;
    if (!in.IsOpen())
        return unreadable(errno);

    const int createFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    const mode_t mode = info.st_mode & 0777;
    int out = ::openat(destinationFolder, destinationName, createFlags, mode);
    if (out < 0 && errno == ELOOP && ::unlinkat(destinationFolder, destinationName, 0) == 0)
        out = ::openat(destinationFolder, destinationName, createFlags, mode);
    FileDescriptor destination(out);
    if (!destination.IsOpen())
        return ended(FileCopy::Failed, errno);

    const char* slash = std::strrchr(sourceName, '/');
    bool changed = false;
    std::optional<CSha256> hash;
    if (digests)
        hash.emplace();
    const MoveFailure failure = CopyWhileSteady(in.Get(), info, destination.Get(),
                                                slash ? slash + 1 : sourceName,
                                                hash ? &*hash : nullptr, stop, progress, changed);
    int moveError = errno;
    // The time the source was last changed, as a copy on Windows keeps it; the access time
    // is the copy's own.
    const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    bool finished = failure == MoveFailure::None;
    if (finished && ::futimens(destination.Get(), times) != 0) {
        finished = false;
        moveError = errno;
    }
    // The copy as it stays, times set: a later change to it shows in its state. A digest of
    // other bytes than the copy holds (the source shrank under a read of its holes) is not
    // kept; the file is then hashed again where the digests are used.
    struct stat written;
    const bool hashedAsWritten = finished && hash && ::fstat(destination.Get(), &written) == 0
                                 && hash->ByteCount() == quint64(written.st_size);
    // The last bytes may fail only on closing (a full disk over the network).
    const bool closed = destination.Close();
    if (closed && finished) {
        if (hashedAsWritten)
            digests->Record(WrittenStateOf(written), hash->HexDigest());
        return changed || found == WalkedFile::Another ? FileCopy::Changed : FileCopy::Copied;
    }
    if (finished)
        moveError = errno;
    ::unlinkat(destinationFolder, destinationName, 0);
    switch (failure) {
    case MoveFailure::Stopped:
        return FileCopy::Stopped;
    case MoveFailure::Read:
        return unreadable(moveError);
    default:
        return ended(FileCopy::Failed, moveError);
    }
}

bool LinkUnchangedFile(int sourceFolder, const char* sourceName, bool followLink,
                       const CopiedFile& earlier, const NativePath& earlierPath,
                       int destinationFolder, const char* destinationName,
                       WrittenFileState& linked)
{
    const WrittenFileState& recorded = earlier.written;
    struct stat source;
    if (::fstatat(sourceFolder, sourceName, &source, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(source.st_mode)
        || FileIdentity{quint64(source.st_dev), quint64(source.st_ino), true} != earlier.source
        || (source.st_mode & 0777) != earlier.mode)
        return false;
    const WrittenFileState sourceState = WrittenStateOf(source);
    if (sourceState.size != recorded.size
        || sourceState.modifiedNanoseconds != recorded.modifiedNanoseconds)
        return false;
    struct stat copy;
    if (::lstat(earlierPath.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_nlink != 1
        || !(WrittenStateOf(copy) == recorded))
        return false;
    if (::linkat(AT_FDCWD, earlierPath.c_str(), destinationFolder, destinationName, 0) != 0)
        return false;
    // Another file may have taken the earlier copy's name between the look and the link.
    struct stat made;
    if (::fstatat(destinationFolder, destinationName, &made, AT_SYMLINK_NOFOLLOW) == 0) {
        linked = WrittenStateOf(made);
        if (linked.device == recorded.device && linked.node == recorded.node
            && linked.size == recorded.size
            && linked.modifiedNanoseconds == recorded.modifiedNanoseconds)
            return true;
    }
    ::unlinkat(destinationFolder, destinationName, 0);
    return false;
}

namespace {

// A folder being emptied: its entries, and how far the delete has come through them.
struct FolderToEmpty {
    std::vector<FolderEntry> entries;
    size_t next = 0;
};

bool IsFolderEntry(int folder, const FolderEntry& entry)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type == DT_DIR;
    struct stat info;
    return ::fstatat(folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
           && S_ISDIR(info.st_mode);
}

} // namespace

bool RemoveFolderContent(int folder, quint64& removed, const CStopToken& stop,
                         const ProgressReport& progress)
{
    // The folders being emptied are kept on a stack of their own, so that a tree of any depth
    // is deleted; their open folders are held by a trail, which keeps few of them open.
    const int top = ::dup(folder);
    if (top < 0)
        return true;
    FolderTrail trail;
    trail.Push(std::make_shared<const FolderHandle>(top));
    std::vector<FolderToEmpty> emptying(1);
    ReadFolder(folder, emptying.back().entries);
    const auto removedOne = [&] {
        ++removed;
        if (progress)
            progress(removed);
        return !stop.Requested();
    };
    while (!emptying.empty()) {
        FolderToEmpty& current = emptying.back();
        const int here = trail.Last() ? trail.Last()->Get() : -1;
        if (current.next == current.entries.size() || here < 0) {
            // Emptied (or out of reach): the folder above removes it next.
            emptying.pop_back();
            if (emptying.empty())
                break;
            trail.Pop();
            const FolderToEmpty& above = emptying.back();
            const int parent = trail.Last() ? trail.Last()->Get() : -1;
            if (parent >= 0
                && ::unlinkat(parent, above.entries[above.next - 1].name.c_str(), AT_REMOVEDIR) == 0
                && !removedOne())
                return false;
            continue;
        }
        const FolderEntry& entry = current.entries[current.next++];
        if (IsFolderEntry(here, entry)) {
            const int child = OpenFolderAt(here, entry.name.c_str());
            if (child >= 0) {
                FolderToEmpty below;
                ReadFolder(child, below.entries);
                trail.Push(std::make_shared<const FolderHandle>(child), entry.name);
                emptying.push_back(std::move(below));
                continue;
            }
            // Not to be opened (no permission): an empty one can still be removed.
            if (::unlinkat(here, entry.name.c_str(), AT_REMOVEDIR) == 0 && !removedOne())
                return false;
            continue;
        }
        if (::unlinkat(here, entry.name.c_str(), 0) == 0 && !removedOne())
            return false;
    }
    return true;
}

} // namespace posix_tree
