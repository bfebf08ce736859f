/*
 * Looks at and changes single files and whole folders for the packing steps. The deleting
 * functions first ask KindOf what lies at the path, without following a link, and then remove it;
 * emptying a folder and copying bytes are left to the file_system calls of each system. Copies go
 * through a temporary file that takes the destination's name last. Nothing is kept between calls,
 * so each answer tells of the disk at that moment only.
 */
#include "support/FileSystem.h"

#include "platform/NativeFile.h"
#include "platform/PathRules.h"
#include "support/ByteSize.h"
#include "support/ErrorRecord.h"
#include "support/FileSystemCalls.h"
#include "support/ReplacingWrite.h"
#include "support/TreeWalk.h"
#include "support/WindowsNames.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The kind of an entry as it lies on disk; a link is its own kind and is never looked through.
enum class EntryKind { Missing, Link, Folder, File, Unknown };

// A missing entry can come with an error code set, so the type is looked at even then. Any other
// error gives Unknown, not Missing; otherwise DeletePath would report an entry it could not look
// at as deleted. Pipes, sockets and devices count as File here.
EntryKind KindOf(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec)
        return status.type() == fs::file_type::not_found ? EntryKind::Missing : EntryKind::Unknown;
    switch (status.type()) {
    case fs::file_type::not_found:
        return EntryKind::Missing;
    case fs::file_type::symlink:
        return EntryKind::Link;
    case fs::file_type::directory:
        return EntryKind::Folder;
    default:
        return EntryKind::File;
    }
}

// One character of a name against one of a pattern, as the system compares names.
bool SameCharacter(QChar a, QChar b)
{
    if (NativePathStyle() == PathStyle::Windows)
        return a.toCaseFolded() == b.toCaseFolded();
    return a == b;
}

bool MatchesWildcardRun(const QString& name, const QString& pattern)
{
    int n = 0;
    int p = 0;
    int starP = -1;
    int starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern.at(p) == QLatin1Char('?') || SameCharacter(pattern.at(p), name.at(n)))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // The match broke off after a star: go back to the last one, let it take one more
            // character and try the rest again. For "aab" against "*ab" the star first takes
            // nothing and 'b' fails against the second 'a'; then it takes the first 'a' and "ab"
            // fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run.
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Windows directory-search wildcards: '*' any run of characters, '?' exactly one; a pattern
// ending in ".*" also matches a name without any dot, so "*.*" matches every name.
bool MatchesWildcard(const QString& name, const QString& pattern)
{
    if (MatchesWildcardRun(name, pattern))
        return true;
    // "README" fails against "*.*" for want of a dot; without the last two characters the pattern
    // is "*", which matches.
    return pattern.endsWith(QStringLiteral(".*")) && !name.contains(QLatin1Char('.'))
        && MatchesWildcardRun(name, pattern.left(pattern.size() - 2));
}

} // namespace

bool DeleteFolderTree(const NativePath& folder, const CStopToken& stop,
                      const ProgressReport& progress)
{
    if (folder.IsEmpty())
        return false;
    const fs::path root = folder.Fs();
    std::error_code ec;
    switch (KindOf(root)) {
    case EntryKind::Link:
        // The link is what lies at this path; what it points to is not ours to delete.
        return fs::remove(root, ec) && !ec;
    case EntryKind::Folder:
        // False here means only that a stop was asked for. An entry that could not be deleted
        // shows in the next step, since a folder that still holds something cannot be removed.
        if (!file_system::RemoveContent(root, stop, progress))
            return false;
        return fs::remove(root, ec) && !ec;
    default:
        return false;
    }
}

bool EmptyFolder(const NativePath& folder, const CStopToken& stop, const ProgressReport& progress)
{
    if (folder.IsEmpty())
        return false;
    const fs::path root = folder.Fs();
    // The kind is tested first, so a link to a folder is turned down before anything behind it is
    // touched.
    if (KindOf(root) != EntryKind::Folder || !file_system::RemoveContent(root, stop, progress))
        return false;
    std::error_code ec;
    // The folder is looked at again because RemoveContent goes on past entries it cannot delete
    // without telling of them.
    return fs::is_empty(root, ec) && !ec;
}

bool CopyFileContent(const NativePath& source, const NativePath& destination,
                     const CStopToken& stop, bool* changed, ErrorRecord* writeFailure)
{
    if (source.IsEmpty() || destination.IsEmpty())
        return false;
    // Copied beside the destination first: a copy that breaks off (a full disk) leaves no
    // cut-off file under the destination's name, and an earlier file there stays whole.
    const QString temporary = TemporaryPathBeside(destination.Text());
    const bool copied =
        file_system::CopyToTemporary(source, temporary, destination, stop, changed, writeFailure);
    if (!copied) {
        std::error_code ec;
        // The error of this clean-up is dropped, so `writeFailure` keeps the reason the copy
        // itself gave.
        fs::remove(ToFsPath(temporary), ec);
        return false;
    }
    return GiveTemporaryItsName(temporary, destination, writeFailure);
}

bool RenamePath(const NativePath& current, const NativePath& renamed, ErrorRecord* failure)
{
    if (current.IsEmpty() || renamed.IsEmpty())
        return false;
    std::error_code ec;
    // A file that already lies at `renamed` is replaced, as std::filesystem::rename does.
    fs::rename(current.Fs(), renamed.Fs(), ec);
    if (ec && failure)
        *failure = ErrorCodeRecord(QStringLiteral("cannot rename"), current.Text(), ec);
    return !ec;
}

bool DeletePath(const NativePath& path, const CStopToken& stop, const ProgressReport& progress)
{
    if (path.IsEmpty())
        return false;
    const fs::path target = path.Fs();
    std::error_code ec;
    switch (KindOf(target)) {
    case EntryKind::Missing:
        return false;
    case EntryKind::Folder:
        if (!file_system::RemoveContent(target, stop, progress))
            return false;
        fs::remove(target, ec);
        break;
    default:
        fs::remove(target, ec);
        break;
    }
    // What counts is whether the entry is gone, not what remove returned: one that somebody else
    // deleted meanwhile is a success, one that can no longer be looked at is not.
    return KindOf(target) == EntryKind::Missing;
}

int ListSubFolders(const NativePath& folder, QStringList& subFolders)
{
    subFolders.clear();
    std::vector<TreeEntry> entries;
    // A failure to list is not passed on, so a return of 0 does not tell an unreadable folder from
    // one without sub-folders.
    ListFolder(folder, entries);
    for (const TreeEntry& entry : entries) {
        if (entry.kind == TreeEntry::Kind::Folder)
            subFolders.append(folder.Join(PathFromNativeBytes(entry.name)).Text());
    }
    SortAsWindowsLists(subFolders);
    return subFolders.size();
}

bool FolderHasEntry(const NativePath& folder, const QString& name)
{
    std::vector<QByteArray> names;
    // A folder that cannot be read counts as not holding the name.
    if (name.isEmpty() || !ReadFolderNames(folder, names))
        return false;
    // Compared here rather than asked of the file system, which may ignore letter case.
    const QByteArray wanted = NativePathBytes(name);
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

bool PathExists(const NativePath& nativePath)
{
    const QString& path = nativePath.Text();
    if (path.isEmpty())
        return false;
    const QChar separator = PathSeparator();
    if (path.endsWith(separator) || path.endsWith(QLatin1Char('/')))
        return false;

    const int last = LastSeparatorIndex(path);
    const QString name = path.mid(last + 1);
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        // Like the directory search: a dangling link is an entry too.
        const EntryKind kind = KindOf(nativePath.Fs());
        return kind != EntryKind::Missing && kind != EntryKind::Unknown;
    }

    // The folder part of the pattern: "a*" is looked up in ".", "/a*" in "/" (the separator itself
    // is kept), and "/pkg/a*" in "/pkg". Wildcards in this part are taken literally.
    const QString folder = last < 0 ? QStringLiteral(".") : last == 0 ? path.left(1) : path.left(last);
    std::vector<QByteArray> names;
    ReadFolderNames(folder, names);
    return std::any_of(names.begin(), names.end(), [&name](const QByteArray& found) {
        return MatchesWildcard(PathFromNativeBytes(found), name);
    });
}

bool IsLink(const NativePath& path)
{
    return !path.IsEmpty() && KindOf(path.Fs()) == EntryKind::Link;
}

bool IsWritableFolder(const NativePath& path)
{
    std::error_code ec;
    // This follows a link, so a link to a folder counts as the folder, unlike in KindOf.
    if (!fs::is_directory(path.Fs(), ec))
        return false;
    return file_system::MayWriteInto(path);
}

QStringList ListEntryNames(const NativePath& folder)
{
    std::vector<QByteArray> found;
    ReadFolderNames(folder, found);
    QStringList names;
    for (const QByteArray& name : found)
        names.append(PathFromNativeBytes(name));
    return names;
}

bool DeleteFileEntry(const NativePath& path, ErrorRecord* failure)
{
    if (path.IsEmpty())
        return false;
    const QString what = QStringLiteral("cannot delete");
    // Asked before the delete, because fs::remove would also take an empty folder.
    if (KindOf(path.Fs()) == EntryKind::Folder) {
        if (failure)
            *failure = ErrnoRecord(what, path.Text(), EISDIR);
        return false;
    }
    std::error_code ec;
    if (fs::remove(path.Fs(), ec) && !ec)
        return true;
    // remove gives false without an error when nothing lay there; ENOENT then supplies the reason.
    if (failure)
        *failure = ec ? ErrorCodeRecord(what, path.Text(), ec) : ErrnoRecord(what, path.Text(), ENOENT);
    return false;
}

ErrorRecord TooLargeToRead(quint64 size, quint64 limit)
{
    // What was done and the path stay empty for the caller to name, and the error number stays 0,
    // as no errno is behind this.
    return ErrorRecord{QString(), QString(),
                       QStringLiteral("too large to read: %1, more than the limit of %2")
                           .arg(FormatBytes(size), FormatBytes(limit))};
}

bool ReadWholeFile(const NativePath& path, QByteArray& bytes, ErrorRecord* refusal,
                   const CStopToken& stop)
{
    bytes.clear();
    CNativeFile file;
    if (path.IsEmpty() || !file.OpenRead(path))
        return false;
    const auto refused = [&bytes, refusal](quint64 size) {
        bytes.clear();
        if (refusal)
            *refusal = TooLargeToRead(size);
        return false;
    };
    const qint64 size = qMax<qint64>(file.Size(), 0);
    if (quint64(size) > kWholeFileLimit)
        return refused(quint64(size));
    // A file may grow while it is read: read to its end, not to the size it had, yet never
    // more than one byte past the limit, which is enough to know it is too large.
    constexpr qint64 kBlock = qint64(16) << 20;
    constexpr qint64 kAtMost = qint64(kWholeFileLimit) + 1;
    // One byte more than the size lets the first pass of a small file find its end: 100 bytes are
    // asked for as 101, and the short count ends the loop. A file of exactly the limit still fits,
    // as the buffer then holds kAtMost bytes.
    bytes.resize(int(size + 1));
    qint64 done = 0;
    for (;;) {
        if (stop.Requested()) {
            bytes.clear();
            return false;
        }
        const qint64 want = qMin<qint64>(qint64(bytes.size()) - done, kBlock);
        const qint64 count = file.Read(bytes.data() + done, want);
        if (count < 0) {
            bytes.clear();
            return false;
        }
        done += count;
        // A short count is taken for the end of the file.
        if (count < want)
            break;
        // This must come before the buffer grows: at kAtMost it can grow no further, and the next
        // pass would ask for 0 bytes again and again.
        if (done == kAtMost)
            return refused(quint64(done));
        // The buffer doubles, but to no less than 16 MiB: a file that grew past its 101 bytes gets
        // 16 MiB next, not 202 bytes.
        if (done == qint64(bytes.size()))
            bytes.resize(int(qMin<qint64>(qMax<qint64>(done * 2, kBlock), kAtMost)));
    }
    bytes.truncate(int(done));
    return true;
}

bool SameFileContent(const NativePath& first, const NativePath& second, const CStopToken& stop)
{
    // Opened as documents are: a pipe put in either's place cannot hold the caller.
    CNativeFile a;
    CNativeFile b;
    if (first.IsEmpty() || second.IsEmpty() || !a.OpenRead(first) || !b.OpenRead(second)
        || a.Size() != b.Size())
        return false;
    constexpr qint64 kBlock = qint64(1) << 16;
    std::vector<char> blockA(size_t(kBlock), '\0');
    std::vector<char> blockB(size_t(kBlock), '\0');
    for (;;) {
        if (stop.Requested())
            return false;
        const qint64 count = a.Read(blockA.data(), kBlock);
        // The count is checked for failure before it serves as a length, and both files must give
        // equally many bytes, so one that shrinks meanwhile is not taken for equal.
        if (count < 0 || b.Read(blockB.data(), kBlock) != count
            || !std::equal(blockA.begin(), blockA.begin() + count, blockB.begin()))
            return false;
        // Files of exactly 65536 bytes need a second pass, which reads 0 bytes from both and ends
        // here; two empty files end here at once.
        if (count < kBlock)
            return true;
    }
}
