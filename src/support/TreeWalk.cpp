#include "support/TreeWalk.h"

#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/TreeWalkCalls.h"
#include "support/WindowsNames.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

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

namespace {

using tree_walk::Found;
using tree_walk::FolderIdentity;
using tree_walk::ListedEntry;

// The folder's entries in the order in which Windows lists them.
void SortEntriesAsWindowsLists(std::vector<ListedEntry>& entries)
{
    std::vector<std::pair<WindowsListedName, ListedEntry>> named;
    named.reserve(entries.size());
    for (ListedEntry& entry : entries)
        named.emplace_back(WindowsListedName(PathFromNativeBytes(entry.name)), std::move(entry));
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = std::move(named[i].second);
}

// A folder the walk is in: its entries, and how far the walk has come through them.
struct OpenFolder {
    TreeEntry entry;  // as entered; the walked folder itself has depth 0
    std::vector<ListedEntry> entries;
    size_t next = 0;
    bool insideAdded = false;  // its outside target is among the folders the walk is in
};

// The walk keeps the folders it is in on a stack of its own, not on the thread's: a tree of
// any depth the file system holds is walked (the thread's stack ended about 6,500 deep), and
// the system's side of those folders is kept by CWalkedFolders, which on POSIX holds few of
// them open.
class Walker {
public:
    Walker(ITreeVisitor& visitor, const WalkOptions& options)
        : m_visitor(visitor), m_sortByName(options.sortByName)
    {
        if (!options.destination.isEmpty())
            m_destination = tree_walk::FolderIdentityAt(options.destination);
    }

    WalkEnd WalkRoot(const NativePath& root)
    {
        const QString realRoot = tree_walk::RealPathOf(root);
        m_insideFolders.append(realRoot.isEmpty() ? root.Text() : realRoot);
        OpenFolder walked;
        walked.entry.kind = TreeEntry::Kind::Folder;
        walked.entry.depth = 0;
        // The walked folder and every folder above it up to the file system's root: a link to
        // any of them would take the walk round in a circle.
        if (!m_folders.OpenRoot(root, walked.entries, m_ancestors))
            return WalkEnd::RootUnreadable;
        m_visitor.RootListed(int(walked.entries.size()));
        Open(std::move(walked));
        return Walk() == WalkStep::Stop ? WalkEnd::Stopped : WalkEnd::Walked;
    }

private:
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
            const ListedEntry& found = folder.entries[folder.next++];
            TreeEntry entry;
            entry.name = found.name;
            entry.relativePath = folder.entry.depth == 0 ? entry.name
                                                         : folder.entry.relativePath + '/' + entry.name;
            entry.depth = folder.entry.depth + 1;
            m_folders.Place(entry);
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
        int error = 0;
        const bool reached = m_folders.Leave(error);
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
    WalkStep Visit(TreeEntry entry, tree_walk::ListedType listed)
    {
        const Found found = m_folders.Look(entry, listed);
        if (found == Found::Unreadable || found == Found::LinkTargetMissing) {
            const LeftOutReason reason =
                found == Found::Unreadable ? LeftOutReason::Unreadable : LeftOutReason::LinkNowhere;
            return m_visitor.LeftOut(LeftOutEntry(entry, reason, entry.error));
        }
        if (entry.throughLink)
            entry.outsideTarget = OutsideTarget(entry);
        switch (found) {
        case Found::File:
            entry.kind = TreeEntry::Kind::File;
            return m_visitor.VisitFile(entry);
        case Found::Folder:
            return VisitFolder(std::move(entry));
        case Found::Pipe:
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Pipe));
        case Found::Socket:
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Socket));
        default:
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Device));
        }
    }

    // Enters a folder: its content comes next, then its LeaveFolder.
    WalkStep VisitFolder(TreeEntry entry)
    {
        tree_walk::OpenedFolder opened;
        int error = 0;
        if (!m_folders.Open(entry, opened, error))
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, error));
        if (std::find(m_ancestors.begin(), m_ancestors.end(), opened.identity) != m_ancestors.end())
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::LinkLoop));
        if (!m_destination.isEmpty() && opened.identity == m_destination)
            return m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Destination));

        entry.kind = TreeEntry::Kind::Folder;
        entry.modifiedSeconds = opened.modifiedSeconds;
        entry.modifiedNanoseconds = opened.modifiedNanoseconds;
        entry.mode = opened.mode;
        const WalkStep step = m_visitor.EnterFolder(entry);
        if (step != WalkStep::Go)
            return step == WalkStep::Skip ? WalkStep::Go : WalkStep::Stop;

        OpenFolder entered;
        if (!m_folders.ListOpened(entered.entries, error)
            && m_visitor.LeftOut(LeftOutEntry(entry, LeftOutReason::Unreadable, error)) == WalkStep::Stop)
            return WalkStep::Stop;
        m_ancestors.push_back(opened.identity);
        entered.insideAdded = !entry.outsideTarget.isEmpty();
        if (entered.insideAdded)
            m_insideFolders.append(entry.outsideTarget);
        m_folders.EnterOpened(entry);
        entered.entry = std::move(entry);
        Open(std::move(entered));
        return WalkStep::Go;
    }

    // The real path of the link `entry` leads to, when that lies outside the folders the walk
    // is in; empty when it lies inside. A target that cannot be resolved is said to be outside
    // with the link's own text: nobody can tell that it is inside.
    QString OutsideTarget(const TreeEntry& entry) const
    {
        const QString target = m_folders.LinkTargetPath(entry);
        if (target.isEmpty())
            return m_folders.LinkText(entry);
        for (const QString& inside : m_insideFolders) {
            if (IsSameOrInside(target, inside))
                return QString();
        }
        return target;
    }

    ITreeVisitor& m_visitor;
    const bool m_sortByName;
    tree_walk::CWalkedFolders m_folders;
    // The source folder's real path, and the real paths of the folders from outside that the
    // walk came into through links on its current path: a link into one of them is no news.
    QStringList m_insideFolders;
    // The folders on the current path, and those above the walked folder: a link into one of
    // them is a loop.
    std::vector<FolderIdentity> m_ancestors;
    FolderIdentity m_destination;  // empty: none
    std::vector<OpenFolder> m_open;  // the walked folder first
};

} // namespace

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
    std::vector<ListedEntry> entries;
    if (!tree_walk::ListFolderAt(folder, entries))
        return false;
    names.reserve(entries.size());
    for (ListedEntry& entry : entries)
        names.push_back(std::move(entry.name));
    return true;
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
