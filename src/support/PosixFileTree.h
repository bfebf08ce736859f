// The POSIX primitives under the folder walk, the tree copy and the deletes: every entry is
// opened, made, looked at or removed relative to its open folder, so a tree of tens of
// thousands of files costs no repeated walk down full paths, and a path longer than PATH_MAX
// is as good as a short one. Names are the bytes the directory search returned.
#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <string>
#include <vector>

class CContentDigests;

namespace posix_tree {

// An open descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and tells whether everything written reached the file.
    bool Close();

private:
    int m_fd;
};

struct FolderEntry {
    std::string name;
    unsigned char type;  // DT_* as the search read it; DT_UNKNOWN where it could not tell
};

// Opens the folder `name` of `parent` (a descriptor, or AT_FDCWD with a path), never through
// a link; -1 with errno on failure.
int OpenFolderAt(int parent, const char* name);

// The entries of an open folder in the order of the search, "." and ".." left out. They are
// collected first, so that nobody changes a folder while its search is open. False, with
// errno, when the search cannot start or breaks off.
bool ReadFolder(int folder, std::vector<FolderEntry>& entries);

// Changed: copied, but the source changed while it was read (its size or modification time
// moved, or it ended before or after the size it had) and again while it was read once more:
// the destination holds what that second read found.
enum class FileCopy { Copied, Changed, SourceUnreadable, Failed, Stopped };

// Copies the regular file `sourceName` of `sourceFolder` onto `destinationName` of
// `destinationFolder` (descriptors, or AT_FDCWD with paths), replacing a file there; the copy
// keeps the source's modification time, a new file its permission bits (less the umask), and
// a file with holes its holes (only its data is moved; the holes count as copied in progress).
// A link at the source is followed only with `followLink`; a link at the destination is
// replaced, never written through. A source that changed while it was read is read once more
// (Changed when it changed again). SourceUnreadable when the source cannot be opened or read
// or is no regular file; Failed when the destination cannot be written; either with the
// system's error number in `error`, when given. Stopped when `stop` said stop (asked after
// every chunk). `progress` hears the bytes of this file copied so far after every chunk. A
// copy that does not end Copied leaves no destination file behind. With `digests` the bytes
// pass through the program instead of the kernel's copy, are hashed on their way, and the
// copy's digest is recorded there with its state once written. With `startWriteBack` the copy
// is handed to the disk as soon as it is written, without waiting for it: for copies made side
// by side into a package that is flushed whole later, where the disk then writes while the
// next files are copied. (A copy made alone waits longer for that than the flush would.)
FileCopy CopyFileAt(int sourceFolder, const char* sourceName, bool followLink,
                    int destinationFolder, const char* destinationName, const CStopToken& stop,
                    const ProgressReport& progress, int* error = nullptr,
                    CContentDigests* digests = nullptr, bool startWriteBack = false);

// Removes every entry below the open folder, links as themselves (never followed), going on
// past entries that cannot be removed. False only when `stop` said stop (asked per entry);
// `removed` counts the entries removed, and `progress` hears that count per entry.
bool RemoveFolderContent(int folder, quint64& removed, const CStopToken& stop,
                         const ProgressReport& progress);

} // namespace posix_tree

#endif
