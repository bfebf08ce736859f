/*
 * Lists a received folder through open descriptors and opens its files below the same root. The
 * constructor opens the root once; List reads folder by folder from a stack, naming each child
 * relative to its parent's descriptor, and fills `m_entries` keyed by '/'-separated path. OpenFile
 * then starts from that same root descriptor, so a folder renamed after construction is still the
 * one read.
 */
#include "pack/ReceivedFolder.h"

#include "platform/NativeFile.h"
#include "platform/NativePath.h"
#include "support/PosixFileTree.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using SharedFolder = std::shared_ptr<const FileDescriptor>;

// A folder listed, whose own folders wait to be listed; their parent stays open only until
// the last of them is opened.
struct FolderToList {
    SharedFolder parent;
    std::string name;
    QByteArray path;
};

ReceivedEntry::Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return ReceivedEntry::Kind::File;
    if (S_ISDIR(mode))
        return ReceivedEntry::Kind::Folder;
    if (S_ISLNK(mode))
        return ReceivedEntry::Kind::Link;
    if (S_ISFIFO(mode))
        return ReceivedEntry::Kind::Pipe;
    if (S_ISSOCK(mode))
        return ReceivedEntry::Kind::Socket;
    return ReceivedEntry::Kind::Device;
}

// The target of the link `name` in `folder`, as the link holds it.
QByteArray LinkTextAt(int folder, const char* name, off_t statedSize)
{
    // One byte more than the stated size tells a whole text from a cut one, since readlinkat cuts
    // silently. A 5-byte target gets 6 bytes and returns 5, which is less, so it is whole. A
    // stated size of 0 starts at 1 byte and doubles until the text leaves room.
    QByteArray text(int(qMax<off_t>(statedSize, 0)) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name, text.data(), size_t(text.size()));
        if (length < 0)
            return QByteArray();
        if (length < text.size()) {
            text.truncate(int(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

CReceivedFolder::CReceivedFolder(const QString& folder)
    : m_folder(folder), m_root(posix_tree::OpenFolderAt(AT_FDCWD, NativePath(folder).c_str()))
{
}

CReceivedFolder::~CReceivedFolder() = default;

bool CReceivedFolder::List(const CStopToken& stop)
{
    m_entries.clear();
    if (!m_root.IsOpen())
        return false;
    std::vector<FolderToList> toList;
    const auto listFolder = [&](const SharedFolder& folder, const QByteArray& prefix) {
        std::vector<posix_tree::FolderEntry> names;
        if (!posix_tree::ReadFolder(folder->Get(), names))
            return false;
        for (const posix_tree::FolderEntry& name : names) {
            const QByteArray path = prefix + QByteArray::fromStdString(name.name);
            ReceivedEntry entry;
            struct stat info {};
            // The link itself is examined, not its target: a link to a folder is recorded as a
            // link and never queued, so the walk cannot leave the package or circle through a link
            // to a parent.
            if (::fstatat(folder->Get(), name.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.kind = ReceivedEntry::Kind::Unreadable;
                entry.error = errno;
            } else {
                entry.kind = KindOfMode(info.st_mode);
                if (entry.kind == ReceivedEntry::Kind::File)
                    entry.size = quint64(info.st_size);
                else if (entry.kind == ReceivedEntry::Kind::Link)
                    entry.linkText = LinkTextAt(folder->Get(), name.name.c_str(), info.st_size);
                else if (entry.kind == ReceivedEntry::Kind::Folder)
                    toList.push_back({folder, name.name, path});
            }
            m_entries.emplace(path, entry);
        }
        return true;
    };
    // A duplicate, because the shared descriptor closes when its last holder lets go, while
    // `m_root` must stay open for OpenFile.
    if (!listFolder(std::make_shared<const FileDescriptor>(::dup(m_root.Get())), QByteArray()))
        return false;
    while (!toList.empty()) {
        if (stop.Requested())
            return false;
        FolderToList next = std::move(toList.back());
        toList.pop_back();
        const auto folder = std::make_shared<const FileDescriptor>(
            posix_tree::OpenFolderAt(next.parent->Get(), next.name.c_str()));
        // Let go before the folder's own children are queued, so a deep chain of single folders
        // does not hold one descriptor per level.
        next.parent.reset();
        // The parent's listing already recorded this folder, so its entry is changed in place and
        // the walk goes on; only an unreadable root or a stop makes List fail.
        if (!folder->IsOpen() || !listFolder(folder, next.path + '/')) {
            ReceivedEntry& entry = m_entries[next.path];
            entry.kind = ReceivedEntry::Kind::Unreadable;
            entry.error = errno;
        }
    }
    return true;
}

bool CReceivedFolder::OpenFile(const QByteArray& realPath, CNativeFile& file) const
{
    // Without waiting, so that something put in the file's place since it was listed cannot
    // hold the check.
    FileDescriptor fd = posix_tree::OpenFileBelow(m_root.Get(), realPath, false);
    if (!fd.IsOpen())
        return false;
    // Release gives up ownership, otherwise `fd` would close the descriptor on return while `file`
    // still uses it.
    file.Adopt(fd.Release());
    return true;
}
