// What the folder walk asks of the system: list a folder, look at an entry (through a link),
// open a folder below, tell a folder's identity and a link's real path. The walk itself
// (TreeWalk.cpp) makes every decision; each system answers in its own half
// (unix/TreeWalkCalls.cpp, descriptor-relative; windows/TreeWalkCalls.cpp, by paths).
#pragma once

#include "platform/NativePath.h"
#include "support/TreeWalk.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace tree_walk {

// What a folder's search told of an entry's type before anybody looked at it.
enum class ListedType { Unknown, File, Folder, Link, Pipe, Socket, Device };

struct ListedEntry {
    QByteArray name;  // in the file system's bytes
    ListedType type = ListedType::Unknown;
};

// Which folder a folder is, however it was reached: equal for the same folder, empty when it
// cannot be told.
using FolderIdentity = QByteArray;

// What a look at an entry found: what a link leads to, for a link.
enum class Found { File, Folder, Pipe, Socket, Device, Unreadable, LinkTargetMissing };

// A folder opened below the one the walk is in, not yet entered.
struct OpenedFolder {
    FolderIdentity identity;
    qint64 modifiedSeconds = 0;
    qint32 modifiedNanoseconds = 0;
    quint32 mode = 0;
};

// The entries of the folder at `folder`, in the order of the directory search (on POSIX never
// through a link at `folder` itself). False when it cannot be read.
bool ListFolderAt(const NativePath& folder, std::vector<ListedEntry>& entries);

// The identity of the folder at `path` (a link followed); empty when there is none.
FolderIdentity FolderIdentityAt(const QString& path);

// The real path of `path`, every link resolved, as lossless text; empty when it cannot be
// resolved.
QString RealPathOf(const NativePath& path);

// The folders a walk is in, as the system holds them: the walked folder first, the one whose
// entries come now last.
class CWalkedFolders {
public:
    CWalkedFolders();
    ~CWalkedFolders();
    CWalkedFolders(const CWalkedFolders&) = delete;
    CWalkedFolders& operator=(const CWalkedFolders&) = delete;

    // Opens and lists the walked folder, and tells the identities of the folders from the file
    // system's root down to it. False when it cannot be read.
    bool OpenRoot(const NativePath& root, std::vector<ListedEntry>& entries,
                  std::vector<FolderIdentity>& ancestors);
    // Makes `entry`, listed in the last folder, one that can be opened there later
    // (TreeEntry::folder or TreeEntry::path).
    void Place(TreeEntry& entry) const;
    // Looks at `entry` (at what it leads to, when it is a link): sets throughLink, and for a
    // file its size, times, permission bits and identity; the system's error number in
    // `entry.error` for Unreadable and LinkTargetMissing.
    Found Look(TreeEntry& entry, ListedType listed) const;
    // The real path of what the link `entry` leads to; empty when it cannot be resolved.
    QString LinkTargetPath(const TreeEntry& entry) const;
    // The text the link `entry` holds.
    QString LinkText(const TreeEntry& entry) const;
    // Opens the folder `entry` (through a link only when it is one). False with the system's
    // error number in `error`.
    bool Open(const TreeEntry& entry, OpenedFolder& opened, int& error);
    // Lists the folder opened last. False, with `error`, when it cannot be read.
    bool ListOpened(std::vector<ListedEntry>& entries, int& error) const;
    // Makes the folder opened last, `entry`, the one whose entries come next.
    void EnterOpened(TreeEntry& entry);
    // Goes back up to the folder above the last one. False, with `error`, when the folder
    // above is out of reach now (moved or removed while the walk was below it).
    bool Leave(int& error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tree_walk
