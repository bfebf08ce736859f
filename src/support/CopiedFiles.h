// What a copy put into a package and from which file, so that the next copy into the same place
// can take a file that changed on neither side from the earlier package (as a hard link)
// instead of copying it again. A file counts as unchanged only when every part of the record
// still holds: the source is the same file with the same size, modification time and
// permission bits, and the package's file is the one the copy wrote, with the same status-change
// time (which no program can set back: an edit with its time put back still shows there).
#pragma once

#include "platform/FileIdentity.h"
#include "platform/NativePath.h"
#include "support/ContentDigests.h"
#include "support/TreeWalk.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <mutex>

struct CopiedFile {
    FileIdentity source;       // the source file the copy read
    quint32 mode = 0;          // the source's permission bits then
    WrittenFileState written;  // the package's file; its size and time are the source's too
    QByteArray digest;         // its SHA-256 (hexadecimal) when a checksum list took it; or empty
};

class CCopiedFiles {
public:
    // Records the file at `relativePath` (below the package folder, '/'-separated); one that
    // was recorded at that path is replaced. Safe to call from several threads.
    void Add(const QByteArray& relativePath, const CopiedFile& file);
    // The record of `relativePath`; null when there is none. Not while files are added.
    const CopiedFile* Find(const QByteArray& relativePath) const;
    // The record of the source file `file` as a walk saw it, when it shows the file unchanged
    // since its copy (the same file, size, modification time and permission bits); null
    // otherwise. Not while files are added.
    const CopiedFile* FindUnchanged(const TreeEntry& file) const;
    // Sets the digest of the file at `relativePath`, when it is recorded.
    void SetDigest(const QByteArray& relativePath, const QByteArray& hexDigest);
    size_t Count() const { return m_files.size(); }

    // Which files Restate looks at: all, or only those at the top of the package (the entries
    // that are renamed when the earlier package is set aside; rename moves the status-change
    // time).
    enum class Scope { All, TopLevel };
    // Whether the status-change time must still be the recorded one, or is taken anew.
    enum class ChangeTime { MustMatch, TakeNew };
    // Keeps the files in `scope` whose package file `stateAt` finds still as recorded, and
    // drops the others: a later step that wrote a file again (a new file in its place), or an
    // edit. `stateAt` gives false for a file that cannot be looked at or has another name
    // besides (then it may change through that name): it is dropped too.
    using StateAt = std::function<bool(const QByteArray& relativePath, WrittenFileState&)>;
    void Restate(const StateAt& stateAt, Scope scope, ChangeTime changeTime);

    // The records as text, one file a line, and back; a line that cannot be read is passed
    // over, so a damaged record only costs copies.
    QByteArray Bytes() const;
    void AddFromBytes(const QByteArray& bytes);

private:
    mutable std::mutex m_mutex;
    std::map<QByteArray, CopiedFile> m_files;
};

// The state of the file at `path` (a link as itself) when it is a regular file with no other
// name; false otherwise, and always on Windows, where a copy records nothing.
bool SoleFileStateAt(const NativePath& path, WrittenFileState& state);
// SoleFileStateAt of the files below `folder`, by their relative paths.
CCopiedFiles::StateAt SoleFileStatesBelow(const NativePath& folder);

// The earlier package of a re-pack, whose unchanged files a copy may take instead of copying:
// the folder that holds it (its content set aside while the new package is made) and the record
// of the copy that made it.
struct EarlierCopy {
    NativePath folder;
    const CCopiedFiles* files = nullptr;
};
