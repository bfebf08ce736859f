// What one walk of a source folder decided, kept so that the work on it (the copy, the list of
// what an archive takes) goes from this record instead of walking the folder again: the
// folders entered and left, the files with the look the walk took at them, the entries left
// out with their reasons, and the lines the decisions noted, all in walk order. The record is
// compact and spills to a temporary file when it grows (CSpooledBytes), so that memory stays
// flat however many entries a source holds.
#pragma once

#include "support/SpooledBytes.h"
#include "support/TreeWalk.h"

#include <QString>

#include <functional>

class CWalkRecord {
public:
    // Appending, in walk order; each is false when the record cannot be written.
    void RootListed(int count) { m_rootCount = count; }
    bool EnterFolder(const TreeEntry& folder);
    bool LeaveFolder();
    bool File(const TreeEntry& file);
    // An entry the walk left out: one of the current folder's, or that folder itself (its
    // content could not be read).
    bool LeftOut(const TreeEntry& entry);
    // A line a decision noted about the entry that follows.
    bool Note(const QString& line);
    // An entry of the walked folder itself that the decisions did not take: a replay tells of
    // it, so that what counts the walked folder's entries counts it too.
    bool PassedTop(const TreeEntry& entry);

    // The files recorded and their bytes as the walk saw them.
    quint64 FileCount() const { return m_files; }
    quint64 ByteCount() const { return m_bytes; }

    // What a replay tells besides the entries: the notes, and the walked folder's own entries
    // passed over (see PassedTop). Unset: nobody is told.
    struct Listener {
        std::function<void(const QString&)> noted;
        std::function<void(const TreeEntry&)> passedTop;
    };

    // Reports the record to `visitor` as the walk reported the source at `root`, and the rest
    // to `listener`, in the order they were recorded. Every folder is opened again relative to the
    // one above it, never through a link the walk did not follow; each file comes with its open
    // folder and the identity the walk saw, so that whoever opens it can tell when another
    // file took its place. A folder that is gone or replaced since is left out with what it
    // held. RootUnreadable when `root` or the record cannot be read.
    WalkEnd Replay(const NativePath& root, ITreeVisitor& visitor, const Listener& listener);

private:
    bool Put(char kind, const TreeEntry& entry, quint8 flags, const QByteArray& tail);

    CSpooledBytes m_records;
    int m_rootCount = 0;
    int m_depth = 0;  // folders entered and not left, while appending
    quint64 m_files = 0;
    quint64 m_bytes = 0;
};
