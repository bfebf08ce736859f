// The one walk over a folder tree. It decides once per entry what the entry is, and the copy,
// the measure and the archive act on that decision:
// - a folder, which is entered (also one reached through a link, unless that folder is one
//   of its own ancestors on the current path);
// - a file, with the look at it the walk already took (a link to a file is a file, with its
//   target's size and time);
// - left out, with the reason: a link that points nowhere or back into its own folder (one
//   of its ancestors, also those above the walked folder), the folder being written (reached
//   through a link), a pipe, a device, a socket, or an entry that cannot be read.
// A link whose target lies outside the walked folder is taken as its content all the same, and
// says where it leads.
// On POSIX every entry is looked at relative to its open folder (no path is ever too long),
// and names stay the bytes the file system holds.
#pragma once

#include "platform/FileIdentity.h"
#include "platform/NativePath.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <filesystem>
#else
#include "support/PosixFileTree.h"
#endif

// Why an entry is left out. WindowsName is never the walk's own: an archive, which Windows
// unpacks by its entry names, leaves out a name Windows cannot hold (WindowsNames.h).
enum class LeftOutReason {
    LinkNowhere, LinkLoop, Destination, Pipe, Device, Socket, Unreadable, WindowsName,
    // Between the walk's look and its reading, a link, a folder, a pipe or the like was put in
    // the file's place, or a link the walk followed now leads to another file: what is there
    // now was never looked at, so nothing of it is taken.
    Replaced
};

struct TreeEntry {
    enum class Kind { Folder, File, LeftOut };
    Kind kind = Kind::File;
    QByteArray name;          // the entry's own name, in the file system's bytes
    QByteArray relativePath;  // below the walked folder, '/'-separated, in the same bytes
    int depth = 1;            // 1 for the walked folder's own entries
    bool throughLink = false; // the entry's name is a link; what is reported is its target
    // A file or folder reached through a link that leads out of the walked folder (and out of
    // the outside folder the walk came in through, when it is in one): the target's real
    // path, lossless. Empty for every other entry.
    QString outsideTarget;
    quint64 size = 0;         // a file's size in bytes
    qint64 modifiedSeconds = 0;  // last modification (files and folders), seconds and
    qint32 modifiedNanoseconds = 0;  // nanoseconds since the epoch
    quint32 mode = 0;         // permission bits
    // A file's identity as the walk looked at it (its target's, through a link): the file a
    // later open finds must be this one. Not known where the platform's walk does not tell it
    // (Windows).
    FileIdentity identity;
    LeftOutReason reason = LeftOutReason::Unreadable;  // for Kind::LeftOut
    int error = 0;            // the system's error number behind an unreadable entry
#ifdef Q_OS_WIN
    std::filesystem::path path;  // the entry's full path
#else
    // The open folder that holds the entry: the entry can be opened relative to it by `name`.
    // Unset in the folder that LeaveFolder hears of (the walk holds few folders open).
    std::shared_ptr<const FolderHandle> folder;
#endif
};

enum class WalkStep { Go, Skip, Stop };

// What the walk reports. Each call returns Go to carry on, Stop to end the walk there; Skip
// from EnterFolder leaves that folder unentered (no LeaveFolder follows then). All calls come
// from the thread that walks, in walk order.
class ITreeVisitor {
public:
    virtual ~ITreeVisitor() = default;
    // The walked folder's own entries were read: `count` of them follow.
    virtual void RootListed(int count) { Q_UNUSED(count); }
    virtual WalkStep EnterFolder(const TreeEntry& folder) = 0;
    // After the content of an entered folder (also when reading it broke off).
    virtual WalkStep LeaveFolder(const TreeEntry& folder)
    {
        Q_UNUSED(folder);
        return WalkStep::Go;
    }
    virtual WalkStep VisitFile(const TreeEntry& file) = 0;
    virtual WalkStep LeftOut(const TreeEntry& entry) = 0;
};

enum class WalkEnd { Walked, RootUnreadable, Stopped };

struct WalkOptions {
    // Entries in the order in which Windows lists a folder (see ListedBeforeOnWindows) instead
    // of the order of the directory search.
    bool sortByName = false;
    // A folder the walk never enters (the folder a copy writes into), or empty.
    QString destination;
};

// Walks the folder at `root` (which may itself be reached through a link) and everything
// below it. A folder whose content cannot be read after it was entered is reported as left
// out between its EnterFolder and LeaveFolder.
WalkEnd WalkTree(const NativePath& root, ITreeVisitor& visitor,
                 const WalkOptions& options = WalkOptions());

// The files below `root` as the walk takes them, by their '/'-separated relative paths (in the
// file system's bytes), with their sizes; what the walk leaves out is not among them. False
// when `root` cannot be read.
bool ListFilesBelow(const NativePath& root, std::map<QByteArray, quint64>& files);

// The entries directly in `folder`, each decided as the walk decides it (a link is what it
// points to; loops, links that point nowhere, pipes, devices and sockets are left out), in the
// order of the directory search. False when `folder` cannot be read.
bool ListFolder(const NativePath& folder, std::vector<TreeEntry>& entries);

// The names of the entries directly in `folder`, whatever they are (a link that points nowhere
// too), in the file system's bytes and the order of the directory search; the same search the
// walk makes. False when `folder` cannot be read.
bool ReadFolderNames(const NativePath& folder, std::vector<QByteArray>& names);

// The full path of an entry below `root`, lossless (see ToFsPath), native separators.
QString TreeEntryPath(const QString& root, const TreeEntry& entry);

// `entry` as left out for `reason` (with the errno value `error` of an unreadable one).
TreeEntry LeftOutEntry(TreeEntry entry, LeftOutReason reason, int error = 0);

// True for an entry left out as unreadable because it was gone when it was looked at or
// opened, though its folder listed it: another program deleted or renamed it meanwhile.
bool IsVanished(const TreeEntry& entry);

// The pack-log line of a left-out entry: "Warning: left out <path>: <reason>".
QString LeftOutWarning(const QString& path, const TreeEntry& entry);
