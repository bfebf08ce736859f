// The walk's calls on POSIX: every entry is looked at and opened relative to its open folder,
// so no path is ever too long, and names stay the bytes the file system holds.
#include "support/TreeWalkCalls.h"

#include "support/PosixFileTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tree_walk {

namespace {

// Types not listed here, block and character devices among them, count as Device, which Look
// returns without a stat.
ListedType TypeOf(unsigned char type)
{
    switch (type) {
    case DT_UNKNOWN:
        return ListedType::Unknown;
    case DT_REG:
        return ListedType::File;
    case DT_LNK:
        return ListedType::Link;
    case DT_DIR:
        return ListedType::Folder;
    case DT_FIFO:
        return ListedType::Pipe;
    case DT_SOCK:
        return ListedType::Socket;
    default:
        return ListedType::Device;
    }
}

// The folder is read into a separate list first, so a failed read leaves entries as it was. On
// success the new entries go after those already there.
bool ReadListed(int folder, std::vector<ListedEntry>& entries)
{
    std::vector<posix_tree::FolderEntry> found;
    if (!posix_tree::ReadFolder(folder, found))
        return false;
    entries.reserve(entries.size() + found.size());
    for (const posix_tree::FolderEntry& entry : found)
        entries.push_back({QByteArray(entry.name.data(), int(entry.name.size())), TypeOf(entry.type)});
    return true;
}

// Device and inode are both needed, since inode numbers repeat across file systems. The 16 raw
// bytes can never equal the empty identity that FolderIdentityAt returns on failure.
FolderIdentity IdentityOf(const struct stat& info)
{
    const quint64 parts[2] = {quint64(info.st_dev), quint64(info.st_ino)};
    return QByteArray(reinterpret_cast<const char*>(parts), int(sizeof parts));
}

void TakeTimes(const struct stat& info, qint64& seconds, qint32& nanoseconds, quint32& mode)
{
    seconds = info.st_mtim.tv_sec;
    nanoseconds = qint32(info.st_mtim.tv_nsec);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    mode = quint32(info.st_mode & 07777);
}

QString RealPathOfBytes(const char* path)
{
    // With a null buffer realpath allocates the result, so it has to be freed once its bytes are
    // copied. A path that does not resolve, such as a dangling link, gives a null string.
    char* resolved = ::realpath(path, nullptr);
    if (!resolved)
        return QString();
    const QString text = PathFromNativeBytes(QByteArray(resolved));
    std::free(resolved);
    return text;
}

} // namespace

bool ListFolderAt(const NativePath& folder, std::vector<ListedEntry>& entries)
{
    const FileDescriptor handle(posix_tree::OpenFolderAt(AT_FDCWD, folder.c_str()));
    return handle.IsOpen() && ReadListed(handle.Get(), entries);
}

FolderIdentity FolderIdentityAt(const QString& path)
{
    struct stat info;
    // stat follows links, so a path ending in a link gives the identity of the folder it leads to.
    return ::stat(NativePathBytes(path).constData(), &info) == 0 ? IdentityOf(info) : FolderIdentity();
}

QString RealPathOf(const NativePath& path)
{
    return RealPathOfBytes(path.c_str());
}

struct CWalkedFolders::State {
    QByteArray root;
    // The open folders along the walk's path; few of them are held open however deep it goes.
    posix_tree::FolderTrail trail;
    // Holds the folder between Open and EnterOpened, which moves it into the trail. ListOpened
    // reads from it, so it must be called between the two.
    std::shared_ptr<const FolderHandle> opened;
};

CWalkedFolders::CWalkedFolders() : m_state(std::make_unique<State>()) {}

CWalkedFolders::~CWalkedFolders() = default;

// Fills ancestors from the file system's root down to the walk's root. For /a/b the list grows as
// [b], [a, b], [/, a, b]; the next ".." is / again and ends the climb. A parent that cannot be
// opened also ends it, without making the call fail.
bool CWalkedFolders::OpenRoot(const NativePath& root, std::vector<ListedEntry>& entries,
                              std::vector<FolderIdentity>& ancestors)
{
    m_state->root = root.Bytes();
    auto folder = std::make_shared<const FolderHandle>(
        ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!folder->IsOpen() || ::fstat(folder->Get(), &info) != 0)
        return false;
    // Up through ".." to the file system's root, which is its own "..".
    ancestors.push_back(IdentityOf(info));
    FileDescriptor current(posix_tree::OpenFolderAt(folder->Get(), "..", true));
    while (current.IsOpen() && ::fstat(current.Get(), &info) == 0) {
        const FolderIdentity parent = IdentityOf(info);
        if (std::find(ancestors.begin(), ancestors.end(), parent) != ancestors.end())
            break;
        ancestors.insert(ancestors.begin(), parent);
        current = FileDescriptor(posix_tree::OpenFolderAt(current.Get(), "..", true));
    }
    if (!ReadListed(folder->Get(), entries))
        return false;
    // The trail takes the folder only after it was listed, so a failed OpenRoot adds nothing to
    // it.
    m_state->trail.Push(std::move(folder));
    return true;
}

// Look, LinkText and Open all go through entry.folder, so an entry has to be placed before any of
// them.
void CWalkedFolders::Place(TreeEntry& entry) const
{
    entry.folder = m_state->trail.Last();
}

// Pipes, sockets, devices and folders are answered from the listing alone. For the rest the stat
// decides, not the listing: an entry listed as a file that has since become a folder is returned
// as Folder.
Found CWalkedFolders::Look(TreeEntry& entry, ListedType listed) const
{
    switch (listed) {
    case ListedType::Folder:
        return Found::Folder;
    case ListedType::Pipe:
        return Found::Pipe;
    case ListedType::Socket:
        return Found::Socket;
    case ListedType::Device:
        return Found::Device;
    case ListedType::Unknown:
    case ListedType::File:
    case ListedType::Link:
        break;
    }
    // A file's size and time, or what a link (or an entry of unknown type) is.
    const int parent = entry.folder->Get();
    const char* name = entry.name.constData();
    struct stat info;
    // The link itself is looked at first, since a stat that follows it would not show that there
    // was one. The second call then overwrites info, so size, identity and times below are those
    // of the target.
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.error = errno;
        return Found::Unreadable;
    }
    if (S_ISLNK(info.st_mode)) {
        entry.throughLink = true;
        if (::fstatat(parent, name, &info, 0) != 0) {
            entry.error = errno;
            // These errors mean that the link leads nowhere: a missing name, a path through
            // something that is no folder, or links in a circle. Others, such as EACCES, leave
            // open whether the target exists.
            const bool nowhere = entry.error == ENOENT || entry.error == ENOTDIR || entry.error == ELOOP;
            return nowhere ? Found::LinkTargetMissing : Found::Unreadable;
        }
    }
    if (S_ISREG(info.st_mode)) {
        entry.size = quint64(info.st_size);
        entry.identity = {quint64(info.st_dev), quint64(info.st_ino), true};
        TakeTimes(info, entry.modifiedSeconds, entry.modifiedNanoseconds, entry.mode);
        return Found::File;
    }
    if (S_ISDIR(info.st_mode))
        return Found::Folder;
    if (S_ISFIFO(info.st_mode))
        return Found::Pipe;
    if (S_ISSOCK(info.st_mode))
        return Found::Socket;
    return Found::Device;
}

QString CWalkedFolders::LinkTargetPath(const TreeEntry& entry) const
{
    return RealPathOfBytes((m_state->root + '/' + entry.relativePath).constData());
}

QString CWalkedFolders::LinkText(const TreeEntry& entry) const
{
    QByteArray text(4096, '\0');
    // readlinkat writes no terminating null, so its length marks the end of the text. A failure
    // returns -1 and gives empty text.
    const ssize_t length =
        ::readlinkat(entry.folder->Get(), entry.name.constData(), text.data(), size_t(text.size()));
    return PathFromNativeBytes(text.left(length > 0 ? int(length) : 0));
}

bool CWalkedFolders::Open(const TreeEntry& entry, OpenedFolder& opened, int& error)
{
    // A folder link is followed here and only here, after the look found a folder.
    m_state->opened = std::make_shared<const FolderHandle>(
        posix_tree::OpenFolderAt(entry.folder->Get(), entry.name.constData(), entry.throughLink));
    struct stat info;
    if (!m_state->opened->IsOpen() || ::fstat(m_state->opened->Get(), &info) != 0) {
        // errno is saved before the reset, because closing the handle may change it.
        error = errno;
        m_state->opened.reset();
        return false;
    }
    opened.identity = IdentityOf(info);
    TakeTimes(info, opened.modifiedSeconds, opened.modifiedNanoseconds, opened.mode);
    return true;
}

bool CWalkedFolders::ListOpened(std::vector<ListedEntry>& entries, int& error) const
{
    if (ReadListed(m_state->opened->Get(), entries))
        return true;
    error = errno;
    return false;
}

void CWalkedFolders::EnterOpened(TreeEntry& entry)
{
    // The move leaves opened null, so the folder must be listed before it is entered.
    m_state->trail.Push(std::move(m_state->opened), entry.name.toStdString(), entry.throughLink);
    // The folder above is not held open by the folder's own entry: the trail decides that.
    entry.folder.reset();
}

// error is written on success too and means something only when false is returned.
bool CWalkedFolders::Leave(int& error)
{
    const bool reached = m_state->trail.Pop();
    error = errno;
    return reached;
}

} // namespace tree_walk
