#include "support/TreeWalk.h"

#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/WindowsNames.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include "support/PosixFileTree.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

TreeEntry LeftOutEntry(TreeEntry entry, LeftOutReason reason, int error)
{
    entry.kind = TreeEntry::Kind::LeftOut;
    entry.reason = reason;
    entry.error = error;
    return entry;
}

bool IsVanished(const TreeEntry& entry)
{
    // The system's category maps Windows' "file not found" to the same condition as ENOENT.
    return entry.kind == TreeEntry::Kind::LeftOut && entry.reason == LeftOutReason::Unreadable
           && std::error_code(entry.error, std::system_category())
                  == std::errc::no_such_file_or_directory;
}

namespace {

QString ReasonText(const TreeEntry& entry)
{
    switch (entry.reason) {
    case LeftOutReason::LinkNowhere:
        return QStringLiteral("a link that points nowhere");
    case LeftOutReason::LinkLoop:
        return QStringLiteral("a link that leads back into its own folder");
    case LeftOutReason::Destination:
        return QStringLiteral("a link into the package being made");
    case LeftOutReason::Pipe:
        return QStringLiteral("a pipe");
    case LeftOutReason::Device:
        return QStringLiteral("a device");
    case LeftOutReason::Socket:
        return QStringLiteral("a socket");
    case LeftOutReason::WindowsName:
        return QStringLiteral("name not valid on Windows");
    case LeftOutReason::Replaced:
        return QStringLiteral("changed while it was read");
    case LeftOutReason::Unreadable:
        break;
    }
    return QStringLiteral("cannot be read: ") + ErrnoText(entry.error ? entry.error : EIO);
}

} // namespace

QString TreeEntryPath(const QString& root, const TreeEntry& entry)
{
    QString relative = PathFromNativeBytes(entry.relativePath);
    relative.replace(QLatin1Char('/'), PathSeparator());
    return JoinPath(root, relative);
}

QString LeftOutWarning(const QString& path, const TreeEntry& entry)
{
    return QStringLiteral("Warning: left out ") + path + QStringLiteral(": ") + ReasonText(entry);
}

#ifndef Q_OS_WIN

namespace {

using posix_tree::FolderEntry;

void TakeTimes(const struct stat& info, TreeEntry& entry)
{
    entry.modifiedSeconds = info.st_mtim.tv_sec;
    entry.modifiedNanoseconds = qint32(info.st_mtim.tv_nsec);
    entry.mode = quint32(info.st_mode & 07777);
}

using Identity = std::pair<dev_t, ino_t>;

// The real path of `path`, every link resolved, as lossless text; empty when it cannot be
// resolved (it points nowhere, or is longer than the system resolves).
QString RealPath(const QByteArray& path)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QString();
    const QString text = PathFromNativeBytes(QByteArray(resolved));
    std::free(resolved);
    return text;
}

// The folder's entries in the order in which Windows lists them.
void SortEntriesAsWindowsLists(std::vector<FolderEntry>& entries)
{
    std::vector<std::pair<QString, FolderEntry>> named;
    named.reserve(entries.size());
    for (FolderEntry& entry : entries)
        named.emplace_back(PathFromNativeBytes(QByteArray(entry.name.data(), int(entry.name.size()))),
                           std::move(entry));
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return ListedBeforeOnWindows(a.first, b.first);
    });
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = std::move(named[i].second);
}

// A folder the walk is in: its entries, and how far the walk has come through them.
struct OpenFolder {
    TreeEntry entry;  // as entered; the walked folder itself has depth 0
    std::vector<FolderEntry> entries;
    size_t next = 0;
    bool insideAdded = false;  // its outside target is among the folders the walk is in
};

// The walk keeps the folders it is in on a stack of its own, not on the thread's: a tree of
// any depth the file system holds is walked (the thread's stack ended about 6,500 deep), and
// the open folders along the way are held by a FolderTrail, which keeps few of them open.
class Walker {
public:
    Walker(ITreeVisitor& visitor, const WalkOptions& options)
        : m_visitor(visitor), m_sortByName(options.sortByName)
    {
        struct stat info;
        if (!options.destination.isEmpty() && ::stat(ToFsPath(options.destination).c_str(), &info) == 0)
            m_destination = {info.st_dev, info.st_ino};
    }

    WalkEnd WalkRoot(const NativePath& root)
    {
        m_root = root.Bytes();
        const QString realRoot = RealPath(m_root);
        m_insideFolders.append(realRoot.isEmpty() ? root.Text() : realRoot);
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return WalkEnd::RootUnreadable;
        auto folder = std::make_shared<const FolderHandle>(fd);
        OpenFolder walked;
        walked.entry.kind = TreeEntry::Kind::Folder;
        walked.entry.depth = 0;
        if (!AddAncestors(fd) || !posix_tree::ReadFolder(fd, walked.entries))
            return WalkEnd::RootUnreadable;
        m_visitor.RootListed(int(walked.entries.size()));
        m_trail.Push(std::move(folder));
        Open(std::move(walked));
        return Walk() == WalkStep::Stop ? WalkEnd::Stopped : WalkEnd::Walked;
    }

private:
    // The walked folder and every folder above it up to the file system's root: a link to any
    // of them would take the walk round in a circle.
    bool AddAncestors(int root)
    {
        struct stat info;
        if (::fstat(root, &info) != 0)
            return false;
        m_ancestors.push_back({info.st_dev, info.st_ino});
        int current = ::openat(root, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (current >= 0 && ::fstat(current, &info) == 0) {
            const Identity parent{info.st_dev, info.st_ino};
            if (std::find(m_ancestors.begin(), m_ancestors.end(), parent) != m_ancestors.end())
                break;
            m_ancestors.insert(m_ancestors.begin(), parent);
            const int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(current);
            current = up;
        }
        if (current >= 0)
            ::close(current);
        return true;
    }

    // Makes `folder` the one whose entries come next.
    void Open(OpenFolder folder)
    {
        if (m_sortByName)
            SortEntriesAsWindowsLists(folder.entries);
        m_open.push_back(std::move(folder));
    }

    // Visits the entries of the open folders, each folder's content before its next entry.
    WalkStep Walk()
    {
        while (!m_open.empty()) {
            OpenFolder& folder = m_open.back();
            if (folder.next == folder.entries.size()) {
                if (Leave() == WalkStep::Stop)
                    return WalkStep::Stop;
                continue;
            }
            const FolderEntry& found = folder.entries[folder.next++];
            TreeEntry entry;
            entry.name = QByteArray(found.name.data(), int(found.name.size()));
            entry.relativePath = folder.entry.depth == 0 ? entry.name
                                                         : folder.entry.relativePath + '/' + entry.name;
            entry.depth = folder.entry.depth + 1;
            entry.folder = m_trail.Last();
            // `folder` and `found` may move once a folder below is opened.
            if (Visit(std::move(entry), found.type) == WalkStep::Stop)
                return WalkStep::Stop;
        }
        return WalkStep::Go;
    }

    // The last open folder's entries are done: the walk goes back up to the folder above.
    WalkStep Leave()
    {
        OpenFolder done = std::move(m_open.back());
        m_open.pop_back();
        if (m_open.empty())
            return WalkStep::Go;
        m_ancestors.pop_back();
        if (done.insideAdded)
            m_insideFolders.removeLast();
        const bool reached = m_trail.Pop();
        const int error = errno;
        if (m_visitor.LeaveFolder(done.entry) == WalkStep::Stop)
            return WalkStep::Stop;
        if (reached)
            return WalkStep::Go;
        // The folder above was moved or removed while the walk was below it: the rest of its
        // content is out of reach.
        OpenFolder& above = m_open.back();
        above.next = above.entries.size();
        return m_visitor.LeftOut(LeftOutEntry(above.entry, LeftOutReason::Unreadable, error));
    }

    // Decides what one entry is and hands it to the visitor.
    WalkStep Visit(TreeEntry entry, unsigned char type)
    {
        const int parent = entry.folder->Fd();
        const char* name = entry.name.constData();
        struct stat info;
        if (type == DT_UNKNOWN || type == DT_REG || type == DT_LNK) {
            // A file's size and time, or what a link (or an entry of unknown type) is.
            if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, errno));
            if (S_ISLNK(info.st_mode)) {
                entry.throughLink = true;
                if (::fstatat(parent, name, &info, 0) != 0) {
                    const int error = errno;
                    const bool nowhere = error == ENOENT || error == ENOTDIR || error == ELOOP;
                    return m_visitor.LeftOut(LeftOutEntry(
                        entry, nowhere ? LeftOutReason::LinkNowhere : LeftOutReason::Unreadable,
                        error));
                }
                entry.outsideTarget = OutsideTarget(entry);
            }
        } else if (type == DT_DIR) {
            info.st_mode = S_IFDIR;
        } else {
            info.st_mode = type == DT_FIFO ? S_IFIFO : type == DT_SOCK ? S_IFSOCK : S_IFCHR;
        }

        if (S_ISREG(info.st_mode)) {
            entry.kind = TreeEntry::Kind::File;
            entry.size = quint64(info.st_size);
            entry.identity = {quint64(info.st_dev), quint64(info.st_ino), true};
            TakeTimes(info, entry);
            return m_visitor.VisitFile(entry);
        }
        if (S_ISDIR(info.st_mode))
            return VisitFolder(std::move(entry));
        if (S_ISFIFO(info.st_mode))
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Pipe));
        if (S_ISSOCK(info.st_mode))
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Socket));
        return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Device));
    }

    // Enters a folder: its content comes next, then its LeaveFolder.
    WalkStep VisitFolder(TreeEntry entry)
    {
        const int parent = entry.folder->Fd();
        const char* name = entry.name.constData();
        // A folder link is followed here and only here, after the look above found a folder.
        const int fd = entry.throughLink
                           ? ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : posix_tree::OpenFolderAt(parent, name);
        if (fd < 0)
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, errno));
        auto folder = std::make_shared<const FolderHandle>(fd);
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, errno));
        const Identity identity{info.st_dev, info.st_ino};
        if (std::find(m_ancestors.begin(), m_ancestors.end(), identity) != m_ancestors.end())
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::LinkLoop));
        if (identity == m_destination)
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Destination));

        entry.kind = TreeEntry::Kind::Folder;
        TakeTimes(info, entry);
        const WalkStep step = m_visitor.EnterFolder(entry);
        if (step != WalkStep::Go)
            return step == WalkStep::Skip ? WalkStep::Go : WalkStep::Stop;

        OpenFolder entered;
        if (!posix_tree::ReadFolder(fd, entered.entries)
            && m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, errno)) == WalkStep::Stop)
            return WalkStep::Stop;
        m_ancestors.push_back(identity);
        entered.insideAdded = !entry.outsideTarget.isEmpty();
        if (entered.insideAdded)
            m_insideFolders.append(entry.outsideTarget);
        m_trail.Push(std::move(folder), entry.name.toStdString(), entry.throughLink);
        // The folder above is not held open by the folder's own entry: the trail decides that.
        entry.folder.reset();
        entered.entry = std::move(entry);
        Open(std::move(entered));
        return WalkStep::Go;
    }

    // The real path of the link `entry` leads to, when that lies outside the folders the walk
    // is in; empty when it lies inside. A target that cannot be resolved is said to be outside
    // with the link's own text: nobody can tell that it is inside.
    QString OutsideTarget(const TreeEntry& entry) const
    {
        QString target = RealPath(m_root + '/' + entry.relativePath);
        if (target.isEmpty()) {
            QByteArray text(4096, '\0');
            const ssize_t length =
                ::readlinkat(entry.folder->Fd(), entry.name.constData(), text.data(), size_t(text.size()));
            return PathFromNativeBytes(text.left(length > 0 ? int(length) : 0));
        }
        for (const QString& inside : m_insideFolders) {
            if (IsSameOrInside(target, inside))
                return QString();
        }
        return target;
    }

    ITreeVisitor& m_visitor;
    const bool m_sortByName;
    QByteArray m_root;
    // The source folder's real path, and the real paths of the folders from outside that the
    // walk came into through links on its current path: a link into one of them is no news.
    QStringList m_insideFolders;
    // The folders on the current path, from the file system's root: a link into one of them
    // is a loop.
    std::vector<Identity> m_ancestors;
    Identity m_destination{0, 0};
    std::vector<OpenFolder> m_open;  // the walked folder first
    posix_tree::FolderTrail m_trail;  // their open folders
};

} // namespace

#else

namespace {

namespace fs = std::filesystem;

// The paths of the folder's entries in the order of the directory search.
bool ReadFolderPaths(const fs::path& folder, std::vector<fs::path>& entries)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    return !error;
}

void TakeTimes(const fs::path& path, TreeEntry& entry)
{
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        time.time_since_epoch() - fs::file_time_type::clock::now().time_since_epoch()
        + std::chrono::system_clock::now().time_since_epoch());
    entry.modifiedSeconds = qint64(since.count() / 1000000000);
    entry.modifiedNanoseconds = qint32(since.count() % 1000000000);
}

// A folder the walk is in: its entries, and how far the walk has come through them.
struct OpenFolder {
    TreeEntry entry;  // as entered; the walked folder itself has depth 0
    std::vector<fs::path> entries;
    size_t next = 0;
    bool insideAdded = false;  // its outside target is among the folders the walk is in
};

// The folders the walk is in are kept on a stack of its own, not on the thread's, so that a
// tree of any depth is walked.
class Walker {
public:
    Walker(ITreeVisitor& visitor, const WalkOptions& options)
        : m_visitor(visitor), m_sortByName(options.sortByName)
    {
        std::error_code error;
        if (!options.destination.isEmpty())
            m_destination = fs::canonical(ToFsPath(options.destination), error);
    }

    WalkEnd WalkRoot(const NativePath& root)
    {
        const fs::path path = root.Fs();
        std::error_code realError;
        const fs::path realRoot = fs::canonical(path, realError);
        m_insideFolders.append(realError ? root.Text() : FromFsPath(realRoot));
        OpenFolder walked;
        walked.entry.kind = TreeEntry::Kind::Folder;
        walked.entry.depth = 0;
        if (!Read(path, walked.entries))
            return WalkEnd::RootUnreadable;
        m_visitor.RootListed(int(walked.entries.size()));
        std::error_code error;
        // The walked folder and every folder above it: a link to one of them is a loop.
        for (fs::path up = fs::canonical(path, error); !error; up = up.parent_path()) {
            m_ancestors.push_back(up);
            if (up == up.parent_path())
                break;
        }
        m_open.push_back(std::move(walked));
        return Walk() == WalkStep::Stop ? WalkEnd::Stopped : WalkEnd::Walked;
    }

private:
    bool Read(const fs::path& folder, std::vector<fs::path>& entries)
    {
        if (!ReadFolderPaths(folder, entries))
            return false;
        if (m_sortByName) {
            std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
                return ListedBeforeOnWindows(FromFsPath(a.filename()), FromFsPath(b.filename()));
            });
        }
        return true;
    }

    // Visits the entries of the open folders, each folder's content before its next entry.
    WalkStep Walk()
    {
        while (!m_open.empty()) {
            OpenFolder& folder = m_open.back();
            if (folder.next == folder.entries.size()) {
                if (Leave() == WalkStep::Stop)
                    return WalkStep::Stop;
                continue;
            }
            TreeEntry entry;
            entry.path = folder.entries[folder.next++];
            entry.name = FromFsPath(entry.path.filename()).toUtf8();
            entry.relativePath = folder.entry.depth == 0 ? entry.name
                                                         : folder.entry.relativePath + '/' + entry.name;
            entry.depth = folder.entry.depth + 1;
            if (Visit(std::move(entry)) == WalkStep::Stop)
                return WalkStep::Stop;
        }
        return WalkStep::Go;
    }

    // The last open folder's entries are done: the walk goes back up to the folder above.
    WalkStep Leave()
    {
        OpenFolder done = std::move(m_open.back());
        m_open.pop_back();
        if (m_open.empty())
            return WalkStep::Go;
        m_ancestors.pop_back();
        if (done.insideAdded)
            m_insideFolders.removeLast();
        return m_visitor.LeaveFolder(done.entry);
    }

    WalkStep Visit(TreeEntry entry)
    {
        std::error_code error;
        entry.throughLink = fs::is_symlink(fs::symlink_status(entry.path, error));
        const fs::file_status status = fs::status(entry.path, error);
        if (error) {
            return m_visitor.LeftOut(LeftOutEntry(
                entry, entry.throughLink ? LeftOutReason::LinkNowhere : LeftOutReason::Unreadable,
                error.value()));
        }
        if (entry.throughLink)
            entry.outsideTarget = OutsideTarget(entry);
        if (fs::is_regular_file(status)) {
            entry.kind = TreeEntry::Kind::File;
            entry.size = quint64(fs::file_size(entry.path, error));
            TakeTimes(entry.path, entry);
            return m_visitor.VisitFile(entry);
        }
        if (!fs::is_directory(status))
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Device));

        const fs::path identity = fs::canonical(entry.path, error);
        if (std::find(m_ancestors.begin(), m_ancestors.end(), identity) != m_ancestors.end())
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::LinkLoop));
        if (!m_destination.empty() && identity == m_destination)
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Destination));
        entry.kind = TreeEntry::Kind::Folder;
        TakeTimes(entry.path, entry);
        const WalkStep step = m_visitor.EnterFolder(entry);
        if (step != WalkStep::Go)
            return step == WalkStep::Skip ? WalkStep::Go : WalkStep::Stop;
        OpenFolder entered;
        if (!Read(entry.path, entered.entries)
            && m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable)) == WalkStep::Stop)
            return WalkStep::Stop;
        m_ancestors.push_back(identity);
        entered.insideAdded = !entry.outsideTarget.isEmpty();
        if (entered.insideAdded)
            m_insideFolders.append(entry.outsideTarget);
        entered.entry = std::move(entry);
        m_open.push_back(std::move(entered));
        return WalkStep::Go;
    }

    // The real path of the link `entry` leads to, when that lies outside the folders the walk
    // is in; empty when it lies inside. A target that cannot be resolved is said to be outside.
    QString OutsideTarget(const TreeEntry& entry) const
    {
        std::error_code error;
        const fs::path real = fs::canonical(entry.path, error);
        if (error) {
            // Nobody can tell that it is inside: the link's own text says where it leads.
            std::error_code unread;
            return FromFsPath(fs::read_symlink(entry.path, unread));
        }
        const QString target = FromFsPath(real);
        for (const QString& inside : m_insideFolders) {
            if (IsSameOrInside(target, inside))
                return QString();
        }
        return target;
    }

    ITreeVisitor& m_visitor;
    const bool m_sortByName;
    // The source folder's real path, and the real paths of the folders from outside that the
    // walk came into through links on its current path: a link into one of them is no news.
    QStringList m_insideFolders;
    std::vector<fs::path> m_ancestors;
    fs::path m_destination;
    std::vector<OpenFolder> m_open;  // the walked folder first
};

} // namespace

#endif

WalkEnd WalkTree(const NativePath& root, ITreeVisitor& visitor, const WalkOptions& options)
{
    Walker walker(visitor, options);
    return walker.WalkRoot(root);
}

namespace {

// Collects the walked folder's own entries and enters none of its folders.
class FolderListing : public ITreeVisitor {
public:
    explicit FolderListing(std::vector<TreeEntry>& entries) : m_entries(entries) {}

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        m_entries.push_back(folder);
        return WalkStep::Skip;
    }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        m_entries.push_back(file);
        return WalkStep::Go;
    }
    WalkStep LeftOut(const TreeEntry& entry) override
    {
        m_entries.push_back(entry);
        return WalkStep::Go;
    }

private:
    std::vector<TreeEntry>& m_entries;
};

} // namespace

bool ListFolder(const NativePath& folder, std::vector<TreeEntry>& entries)
{
    entries.clear();
    FolderListing listing(entries);
    return !folder.IsEmpty() && WalkTree(folder, listing) == WalkEnd::Walked;
}

bool ReadFolderNames(const NativePath& folder, std::vector<QByteArray>& names)
{
    names.clear();
    if (folder.IsEmpty())
        return false;
#ifdef Q_OS_WIN
    std::vector<std::filesystem::path> paths;
    if (!ReadFolderPaths(folder.Fs(), paths))
        return false;
    for (const std::filesystem::path& path : paths)
        names.push_back(FromFsPath(path.filename()).toUtf8());
    return true;
#else
    const posix_tree::Descriptor handle(posix_tree::OpenFolderAt(AT_FDCWD, folder.c_str()));
    std::vector<posix_tree::FolderEntry> entries;
    if (!handle.IsOpen() || !posix_tree::ReadFolder(handle.Get(), entries))
        return false;
    for (const posix_tree::FolderEntry& entry : entries)
        names.emplace_back(entry.name.data(), int(entry.name.size()));
    return true;
#endif
}

namespace {

class FileCollector : public ITreeVisitor {
public:
    explicit FileCollector(std::map<QByteArray, quint64>& files) : m_files(files) {}

    WalkStep EnterFolder(const TreeEntry&) override { return WalkStep::Go; }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        m_files[file.relativePath] = file.size;
        return WalkStep::Go;
    }
    WalkStep LeftOut(const TreeEntry&) override { return WalkStep::Go; }

private:
    std::map<QByteArray, quint64>& m_files;
};

} // namespace

bool ListFilesBelow(const NativePath& root, std::map<QByteArray, quint64>& files)
{
    FileCollector collector(files);
    return WalkTree(root, collector) == WalkEnd::Walked;
}
