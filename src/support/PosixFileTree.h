// The POSIX primitives under the folder walk, the tree copy and the deletes: every entry is
// opened, made, looked at or removed relative to its open folder, so a tree of tens of
// thousands of files costs no repeated walk down full paths, and a path longer than PATH_MAX
// is as good as a short one. Names are the bytes the directory search returned.
#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "platform/FileIdentity.h"
#include "platform/unix/FileDescriptor.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class CContentDigests;
struct CopiedFile;
struct WrittenFileState;
struct stat;

// An open folder, shared by whoever still needs to open entries in it (the copy's workers hold
// the walk's folders until their file is done). Closes itself with its last holder.
using FolderHandle = FileDescriptor;

namespace posix_tree {

// The open folders along the path a walk, copy or delete is on, from its first folder down,
// holding at most kOpenFolderBudget of them open however deep the path goes: below that, the
// folders nearer the first one are let go, and opened again once the work comes back up to
// them: through ".." of their sub-folder, or, where that leads elsewhere (the sub-folder was
// moved, or entered through a link), by their names from the nearest folder still open; either
// way checked to be the same folder. So a tree of any depth costs neither stack nor more
// descriptors than the system grants.
class FolderTrail {
public:
    // The most folders held open; a path no deeper than this never lets one go.
    static constexpr size_t kOpenFolderBudget = 48;

    // Adds `folder` (open, never null), the entry `name` of the last folder, below it;
    // `throughLink` when that entry is a link. The first folder's name is not used. A folder
    // whose identity cannot be asked is never let go.
    void Push(std::shared_ptr<const FolderHandle> folder, const std::string& name = std::string(),
              bool throughLink = false);
    // Adds a place where no folder is (nothing below it is either), to keep the depths even.
    void PushAbsent();
    // Drops the last folder. False, with errno, when the folder now last had been let go and
    // cannot be opened again as the same folder (it was removed, or moved with the folders
    // above it): it is absent then.
    bool Pop();
    // The last folder; null where none is (absent, or lost, see Pop).
    const std::shared_ptr<const FolderHandle>& Last() const { return m_folders.back().handle; }
    size_t Depth() const { return m_folders.size(); }
    bool IsEmpty() const { return m_folders.empty(); }

private:
    struct Folder {
        std::shared_ptr<const FolderHandle> handle;  // null when let go or absent
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
        bool throughLink = false;
        bool keepOpen = false;  // its identity is not known
        bool absent = false;    // never there, or lost
    };

    void LetGoAboveBudget();
    // Opens the folder at `index` again; -1 with errno when it is not found as it was.
    int Reopen(size_t index, const Folder& below) const;
    int OpenByNames(size_t index) const;
    bool IsSame(int fd, const Folder& folder) const;

    std::vector<Folder> m_folders;
    size_t m_open = 0;        // folders holding a handle
    size_t m_nextToLetGo = 0; // the first folder that may still hold a handle; below it only kept ones do
};

struct FolderEntry {
    std::string name;
    unsigned char type;  // DT_* as the search read it; DT_UNKNOWN where it could not tell
};

// Opens the folder `name` of `parent` (a descriptor, or AT_FDCWD with a path), through a link
// only with `followLink`; -1 with errno on failure.
int OpenFolderAt(int parent, const char* name, bool followLink = false);

// Opens for reading the regular file that `relativePath` ('/'-separated names) names below
// `folder` (a descriptor, or AT_FDCWD), one folder at a time, so that no path is too long;
// links, on the way and at the end, are followed only with `followLinks`. The file is opened
// without waiting, so that a pipe put in its place cannot hold the caller. Not open, with
// errno, when a folder on the way or the file cannot be opened (EINVAL: no regular file).
FileDescriptor OpenFileBelow(int folder, const QByteArray& relativePath, bool followLinks);

// The entries of an open folder in the order of the search, "." and ".." left out. They are
// collected first, so that nobody changes a folder while its search is open. False, with
// errno, when the search cannot start or breaks off.
bool ReadFolder(int folder, std::vector<FolderEntry>& entries);

// What stands where a walk saw a file, when it is opened.
enum class WalkedFile {
    Same,      // the file the walk saw (or, with no identity known, a regular file)
    Another,   // another regular file, not reached through a link: the file as it is now
    Replaced,  // a link that is not followed, anything but a regular file, or through a link
               // the walk followed another file than it saw: nothing of it is to be taken
};

// Opens for reading the regular file `name` of `folder` (a descriptor, or AT_FDCWD with a
// path) without waiting, so that a pipe put in its place cannot hold the caller, following a
// link only with `followLink`; `info` receives the open file's status. With a known `expected`
// (the identity a walk saw), `found` tells whether it is that file; Replaced comes with -1.
// Otherwise -1 with errno when it cannot be opened or is no regular file.
int OpenWalkedFile(int folder, const char* name, bool followLink, const FileIdentity& expected,
                   struct stat& info, WalkedFile& found);

// Changed: copied, but the source changed while it was read (its size or modification time
// moved, or it ended before or after the size it had) and again while it was read once more:
// the destination holds what that second read found.
// Replaced: not copied, something the copy must not take stands where the walk saw the file
// (see OpenWalkedFile); another regular file there is copied as it is and counts as Changed.
enum class FileCopy { Copied, Changed, SourceUnreadable, Failed, Stopped, Replaced };

// The state that tells later whether a file is still the one a copy wrote.
WrittenFileState WrittenStateOf(const struct stat& info);

// Copies the regular file `sourceName` of `sourceFolder` onto `destinationName` of
// `destinationFolder` (descriptors, or AT_FDCWD with paths), replacing a file there; the copy
// keeps the source's modification time, a new file its permission bits (less the umask), and
// a file with holes its holes (only its data is moved; the holes count as copied in progress).
// A link at the source is followed only with `followLink`, and the source must be the file
// `expected` names when that is known (Replaced otherwise); a link at the destination is
// replaced, never written through. A source that changed while it was read is read once more
// (Changed when it changed again). SourceUnreadable when the source cannot be opened or read
// or is no regular file; Failed when the destination cannot be written; either with the
// system's error number in `error`, when given. Stopped when `stop` said stop (asked after
// every chunk). `progress` hears the bytes of this file copied so far after every chunk. A
// copy that does not end Copied leaves no destination file behind. With `digests` the bytes
// pass through the program instead of the kernel's copy, are hashed on their way, and the
// copy's digest is recorded there with its state once written.
FileCopy CopyFileAt(int sourceFolder, const char* sourceName, bool followLink,
                    const FileIdentity& expected, int destinationFolder,
                    const char* destinationName, const CStopToken& stop,
                    const ProgressReport& progress, int* error = nullptr,
                    CContentDigests* digests = nullptr);

// Puts at `destinationName` of `destinationFolder` a hard link to `earlierPath`, the earlier
// package's copy of the source file `sourceName` of `sourceFolder` (a link there followed only
// with `followLink`), when `earlier`, the record of that copy, proves that neither changed:
// the source is the recorded file with the recorded size, modification time and permission
// bits, and the earlier copy is the recorded file in its recorded state (status-change time
// too) with no other name. `linked` receives the new link's state. False, with nothing left at
// the destination, when any of it does not hold or no link can be made there (another file
// system, one without links, too many links): the file is to be copied then.
bool LinkUnchangedFile(int sourceFolder, const char* sourceName, bool followLink,
                       const CopiedFile& earlier, const NativePath& earlierPath,
                       int destinationFolder, const char* destinationName,
                       WrittenFileState& linked);

// Removes every entry below the open folder, links as themselves (never followed), going on
// past entries that cannot be removed. False only when `stop` said stop (asked per entry);
// `removed` counts the entries removed, and `progress` hears that count per entry.
bool RemoveFolderContent(int folder, quint64& removed, const CStopToken& stop,
                         const ProgressReport& progress);

} // namespace posix_tree

#endif
