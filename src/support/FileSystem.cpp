#include "support/FileSystem.h"

#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/PosixFileTree.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::filesystem::path ToFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(path.toStdString());
#endif
}

QString FromFsPath(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QString::fromStdString(path.native());
#endif
}

namespace {

// The kind of an entry as it lies on disk; a link is its own kind and is never looked through.
enum class EntryKind { Missing, Link, Folder, File, Unknown };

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

// Same as KindOf, but uses the type that the directory search already read, so that a walk
// over a large tree costs no extra look at each entry.
EntryKind KindOf(const fs::directory_entry& entry)
{
    std::error_code ec;
    if (entry.is_symlink(ec))
        return EntryKind::Link;
    // Not a link: the type below is the entry's own, never one looked up through a link.
    const bool folder = entry.is_directory(ec);
    if (ec)
        return KindOf(entry.path());
    return folder ? EntryKind::Folder : EntryKind::File;
}

// The names of the folder's entries in the order of the directory search ("." and ".." are
// never among them). False when the search cannot start or breaks off.
bool ReadEntries(const fs::path& folder, std::vector<fs::directory_entry>& entries)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        entries.push_back(*it);
    }
    return !ec;
}

#ifdef Q_OS_WIN
// The walks of MeasureFolder and CopyFileTo; POSIX has its own in PosixFileTree.cpp.

bool MeasureEntries(const fs::path& folder, bool recurse, quint64& size, int& subFolders,
                    int& files)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;

    bool result = true;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        switch (KindOf(entry)) {
        case EntryKind::Folder: {
            if (!recurse)
                break;
            quint64 childSize = 0;
            int childFolders = 0;
            int childFiles = 0;
            result = MeasureEntries(entry.path(), recurse, childSize, childFolders, childFiles);
            size += childSize;
            subFolders += 1 + childFolders;
            files += childFiles;
            break;
        }
        case EntryKind::Link:
            // A link is counted as itself, never measured through.
            result = true;
            ++files;
            break;
        case EntryKind::File: {
            std::error_code sizeError;
            const std::uintmax_t fileSize = entry.is_regular_file(sizeError) && !sizeError
                ? entry.file_size(sizeError)
                : 0;
            result = !sizeError;
            size += sizeError ? 0 : static_cast<quint64>(fileSize);
            ++files;
            break;
        }
        case EntryKind::Missing:
        case EntryKind::Unknown:
            // Gone between the search and the look at it, or not to be looked at.
            result = false;
            ++files;
            break;
        }
    }
    // A search that breaks off midway leaves entries unmeasured.
    return ec ? false : result;
}
#endif

// Removes the entries below `folder` (never entering a link), going on past failures.
void DeleteEntries(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries;
    // Collect first: removing entries while the search is open may make it skip some.
    ReadEntries(folder, entries);
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        if (KindOf(entry) == EntryKind::Folder) {
            DeleteEntries(entry.path());
            fs::remove(entry.path(), ec);
        } else {
            fs::remove(entry.path(), ec);
        }
    }
}

#ifdef Q_OS_WIN
// Copies the content of a regular file (a link at `source` is followed) onto `destination`,
// replacing a file there. A link at the destination is replaced, never written through: it
// may point at a file outside the package.
bool CopyRegularFile(const fs::path& source, const fs::path& destination,
                     const CopyProgress& progress)
{
    if (progress)
        progress();
    std::error_code ec;
    if (KindOf(destination) == EntryKind::Link) {
        fs::remove(destination, ec);
        if (ec)
            return false;
    }
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool CopyEntry(const fs::path& source, EntryKind kind, const fs::path& destination,
               const CopyProgress& progress)
{
    std::error_code ec;
    switch (kind) {
    case EntryKind::Link: {
        // A link is copied as a link, so a loop can never be walked into.
        if (KindOf(destination) == EntryKind::Link || KindOf(destination) == EntryKind::File)
            fs::remove(destination, ec);
        ec.clear();
        fs::copy_symlink(source, destination, ec);
        return !ec;
    }
    case EntryKind::Folder: {
        const EntryKind existing = KindOf(destination);
        if (existing == EntryKind::Link || existing == EntryKind::File)
            return false;
        if (existing == EntryKind::Missing) {
            // Not the source's permission bits: a read-only source folder must still be filled.
            fs::create_directory(destination, ec);
            if (ec)
                return false;
        }
        std::error_code searchError;
        fs::directory_iterator it(source, searchError);
        if (searchError)
            return false;
        for (; it != fs::directory_iterator(); it.increment(searchError)) {
            if (searchError)
                return false;
            if (!CopyEntry(it->path(), KindOf(*it), destination / it->path().filename(),
                           progress))
                return false;
        }
        return !searchError;
    }
    case EntryKind::File:
        return CopyRegularFile(source, destination, progress);
    case EntryKind::Missing:
    case EntryKind::Unknown:
        break;
    }
    return false;
}
#endif

bool SameCharacter(QChar a, QChar b)
{
#ifdef Q_OS_WIN
    return a.toCaseFolded() == b.toCaseFolded();
#else
    return a == b;
#endif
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
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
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
    return pattern.endsWith(QStringLiteral(".*")) && !name.contains(QLatin1Char('.'))
        && MatchesWildcardRun(name, pattern.left(pattern.size() - 2));
}

} // namespace

bool MeasureFolder(const QString& path, bool recurse, bool quickDrive, quint64* size,
                   int* subFolderCount, int* fileCount)
{
    if (!size)
        return false;
    *size = 0;
    if (subFolderCount)
        *subFolderCount = 0;
    if (fileCount)
        *fileCount = 0;

    if (quickDrive && IsFileSystemRoot(path)) {
        quint64 used = 0;
        const bool ok = QueryUsedBytes(path, used);
        *size = ok ? used : 0;
        return ok;
    }

    quint64 total = 0;
    int folders = 0;
    int files = 0;
#ifdef Q_OS_WIN
    const bool result = MeasureEntries(ToFsPath(path), recurse, total, folders, files);
#else
    const bool result =
        posix_tree::MeasureEntries(ToFsPath(path).c_str(), recurse, total, folders, files);
#endif
    *size = total;
    if (subFolderCount)
        *subFolderCount = folders;
    if (fileCount)
        *fileCount = files;
    return result;
}

bool DeleteFolderTree(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const fs::path root = ToFsPath(folder);
    std::error_code ec;
    switch (KindOf(root)) {
    case EntryKind::Link:
        // The link is what lies at this path; what it points to is not ours to delete.
        return fs::remove(root, ec) && !ec;
    case EntryKind::Folder:
        DeleteEntries(root);
        return fs::remove(root, ec) && !ec;
    default:
        return false;
    }
}

bool EmptyFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const fs::path root = ToFsPath(folder);
    if (KindOf(root) != EntryKind::Folder)
        return false;
    DeleteEntries(root);
    std::error_code ec;
    return fs::is_empty(root, ec) && !ec;
}

bool CopyFileContent(const QString& source, const QString& destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    // Copied beside the destination first: a copy that breaks off (a full disk) leaves no
    // cut-off file under the destination's name, and an earlier file there stays whole.
    const QString temporary = TemporaryPathBeside(destination);
#ifdef Q_OS_WIN
    const bool copied =
        CopyRegularFile(ToFsPath(source), ToFsPath(temporary), CopyProgress());
#else
    const bool copied = posix_tree::CopyFileContent(ToFsPath(source).c_str(),
                                                    ToFsPath(temporary).c_str(), CopyProgress());
#endif
    if (!copied) {
        std::error_code ec;
        fs::remove(ToFsPath(temporary), ec);
        return false;
    }
    return ReplaceWithTemporary(temporary, destination);
}

bool CopyFileTo(const QString& source, const QString& destination, const CopyProgress& progress)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const fs::path from = ToFsPath(source);
    return CopyEntry(from, KindOf(from), ToFsPath(destination), progress);
#else
    return posix_tree::CopyEntry(ToFsPath(source).c_str(), ToFsPath(destination).c_str(),
                                 progress);
#endif
}

bool RenamePath(const QString& current, const QString& renamed)
{
    if (current.isEmpty() || renamed.isEmpty())
        return false;
    std::error_code ec;
    fs::rename(ToFsPath(current), ToFsPath(renamed), ec);
    return !ec;
}

bool DeletePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const fs::path target = ToFsPath(path);
    std::error_code ec;
    switch (KindOf(target)) {
    case EntryKind::Missing:
        return false;
    case EntryKind::Folder:
        DeleteEntries(target);
        fs::remove(target, ec);
        break;
    default:
        fs::remove(target, ec);
        break;
    }
    return KindOf(target) == EntryKind::Missing;
}

int ListSubFolders(const QString& folder, QStringList& subFolders)
{
    subFolders.clear();
    std::vector<fs::directory_entry> entries;
    ReadEntries(ToFsPath(folder), entries);
    for (const fs::directory_entry& entry : entries) {
        // A link to a folder is not a sub-folder: entering it would reach outside the tree.
        if (KindOf(entry) == EntryKind::Folder)
            subFolders.append(JoinPath(folder, FromFsPath(entry.path().filename())));
    }
    return subFolders.size();
}

bool FolderHasEntry(const QString& folder, const QString& name)
{
    if (name.isEmpty() || folder.isEmpty())
        return false;
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(folder), ec);
    if (ec)
        return false;
    // Compared here rather than asked of the file system, which may ignore letter case.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (FromFsPath(it->path().filename()) == name)
            return true;
    }
    return false;
}

bool PathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QChar separator = PathSeparator();
    if (path.endsWith(separator) || path.endsWith(QLatin1Char('/')))
        return false;

    const int last = LastSeparatorIndex(path);
    const QString name = path.mid(last + 1);
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        // Like the directory search: a dangling link is an entry too.
        const EntryKind kind = KindOf(ToFsPath(path));
        return kind != EntryKind::Missing && kind != EntryKind::Unknown;
    }

    const QString folder = last < 0 ? QStringLiteral(".") : last == 0 ? path.left(1) : path.left(last);
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(folder), ec);
    if (ec)
        return false;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (MatchesWildcard(FromFsPath(it->path().filename()), name))
            return true;
    }
    return false;
}

bool ReadWholeFile(const QString& path, QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    QFile file;
#ifdef Q_OS_WIN
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
#else
    // Opened without waiting, so that a pipe cannot hold the run, and asked what it is before
    // a byte is read: a device would give endless data.
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
#endif
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool SameFileContent(const QString& first, const QString& second)
{
    const fs::path a = ToFsPath(first);
    const fs::path b = ToFsPath(second);
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)
        || fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream inA(a, std::ios::binary);
    std::ifstream inB(b, std::ios::binary);
    if (!inA || !inB)
        return false;
    std::vector<char> bufferA(size_t(1) << 16);
    std::vector<char> bufferB(bufferA.size());
    for (;;) {
        inA.read(bufferA.data(), std::streamsize(bufferA.size()));
        inB.read(bufferB.data(), std::streamsize(bufferB.size()));
        const std::streamsize count = inA.gcount();
        if (count != inB.gcount()
            || !std::equal(bufferA.begin(), bufferA.begin() + count, bufferB.begin()))
            return false;
        if (count == 0 || inA.eof())
            return inB.eof() || inB.peek() == std::char_traits<char>::eof();
        if (inA.bad() || inB.bad())
            return false;
    }
}

QString TemporaryPathBeside(const QString& path)
{
    return path + QStringLiteral(".ferrolo-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool ReplaceWithTemporary(const QString& temporary, const QString& path)
{
    const QFileInfo existing(path);
    if (existing.isFile() && !existing.isSymLink())
        QFile::setPermissions(temporary, existing.permissions());
    std::error_code error;
    fs::rename(ToFsPath(temporary), ToFsPath(path), error);
    if (error) {
        fs::remove(ToFsPath(temporary), error);
        return false;
    }
    return true;
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    const QString temporary = TemporaryPathBeside(path);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temporary);
        return false;
    }
    return ReplaceWithTemporary(temporary, path);
}
