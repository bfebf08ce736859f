// The file-system helpers through which the packing steps look at and change the disk. None
// shows a message, writes to the pack log or throws: failure is reported only through the
// result. Paths are absolute, use the native separator and have no trailing separator.
// Measuring and copying take a link for what it points to (a folder link is entered unless it
// leads back into its own ancestors), so that a package holds no links; deleting never
// follows a link. Walks work relative to open folders: paths longer than PATH_MAX work.
#pragma once

#include "platform/NativePath.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <filesystem>

struct ErrorRecord;

// Deletes the folder's files and sub-folders and the folder itself, going on past entries
// that cannot be deleted. True only when the folder itself was removed. When `folder` is
// itself a link, only the link is removed. A file is not a folder: false, and it stays.
// `progress` hears the number of entries removed so far; when `stop` says stop (asked per
// entry) the delete ends there (false). A delete that a stop asks for passes no token.
bool DeleteFolderTree(const NativePath& folder, const CStopToken& stop = CStopToken::Never(),
                      const ProgressReport& progress = ProgressReport());

// Deletes the folder's files and sub-folders but keeps the folder itself (its handles, locks
// and permissions stay valid), going on past entries that cannot be deleted. True when the
// folder is empty afterwards. False, with nothing deleted, for a link or a file. `stop` and
// `progress` as for DeleteFolderTree.
bool EmptyFolder(const NativePath& folder, const CStopToken& stop = CStopToken::Never(),
                 const ProgressReport& progress = ProgressReport());

// Copies the content of one file to the full destination path through the kernel's copy
// path, replacing a file there and keeping the source's modification time. A link at `source` is followed (its content is what counts);
// a link at `destination` is replaced, never written through. False for anything but a
// regular file, and on any failure. The content goes into a new file beside the destination
// that then takes its place, so a failed copy leaves no cut-off file and an earlier file at the
// destination whole. The copy is not flushed on its own: every copy goes into a package under
// construction, which is flushed whole before it counts (one flush per file cost thousands of
// waits for the disk in a package of many linked files). A copy that `stop` ends (asked per block) is such a failed copy.
// A source that changes while it is read is read once more; `changed`, when given, tells that
// it changed again then: the copy holds what that second read found. `writeFailure`, when
// given, says why the destination could not be written; a source that could not be read, or
// a stop, leaves it as it was.
bool CopyFileContent(const NativePath& source, const NativePath& destination,
                     const CStopToken& stop = CStopToken::Never(), bool* changed = nullptr,
                     ErrorRecord* writeFailure = nullptr);

// Gives the entry at `current` the path `renamed`. False on failure; `failure`, when given,
// says why.
bool RenamePath(const NativePath& current, const NativePath& renamed,
                ErrorRecord* failure = nullptr);

// Deletes a file, or a folder with everything in it, permanently; a link as itself. False
// when anything stays. `stop` and `progress` as for DeleteFolderTree.
bool DeletePath(const NativePath& path, const CStopToken& stop = CStopToken::Never(),
                const ProgressReport& progress = ProgressReport());

// Fills `subFolders` with the full paths of the immediate sub-folders of `folder`, in the
// order in which Windows lists a folder (see ListedBeforeOnWindows), whatever the file
// system's order, so that sites are met in the same order everywhere; returns their number.
// A link to a folder is listed as the folder it leads to, as the copy takes it; a link that
// leads back up is not.
int ListSubFolders(const NativePath& folder, QStringList& subFolders);

// True when `folder` directly holds an entry (file, folder or link) named exactly `name`,
// letter case included.
bool FolderHasEntry(const NativePath& folder, const QString& name);

// True when something exists at `path`. A last component with the wildcards '*' or '?' is a
// pattern: true when at least one entry matches. A path ending in a separator finds nothing.
// A link exists even when what it points to does not.
bool PathExists(const NativePath& path);

// True when the entry at `path` is itself a link (whatever it points to, or nothing).
bool IsLink(const NativePath& path);

// True when the user may create entries in the folder at `path`.
bool IsWritableFolder(const NativePath& path);

// The names of the entries (files, folders, links) directly in `folder`, lossless, in the order
// of the directory search; empty when it cannot be read.
QStringList ListEntryNames(const NativePath& folder);

// Deletes the file (or link, as itself) at `path`; never a folder. False when it stays;
// `failure`, when given, says why.
bool DeleteFileEntry(const NativePath& path, ErrorRecord* failure = nullptr);

// The most bytes a file read whole into memory may hold (a document, a viewer page, a checksum
// list): 1 GiB, five times the largest markup met so far (200 MB, which the run holds in 1.74
// times its size) and well inside what a QByteArray of Qt 5 can hold.
constexpr quint64 kWholeFileLimit = quint64(1) << 30;

// The reason a file of `size` bytes is not read whole: its size and the `limit`.
ErrorRecord TooLargeToRead(quint64 size, quint64 limit = kWholeFileLimit);

// Reads the whole file at `path` (a link there followed). False when it cannot be opened or
// read, and for anything but a regular file: a pipe, a device or a link to one is not opened.
// A file larger than kWholeFileLimit, also one that grows past it while it is read, is refused
// without being held whole: false, and `refusal` (when given) receives the reason, which names
// the file's size and the limit (for any other failure it stays unset). `stop` is asked between
// blocks of 16 MiB: false once it said stop.
bool ReadWholeFile(const NativePath& path, QByteArray& bytes, ErrorRecord* refusal = nullptr,
                   const CStopToken& stop = CStopToken::Never());

// True when both paths name regular files of equal content. False when either cannot be read,
// and when `stop` said stop (asked per block).
bool SameFileContent(const NativePath& first, const NativePath& second,
                     const CStopToken& stop = CStopToken::Never());
