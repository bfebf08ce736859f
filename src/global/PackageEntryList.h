// The entries a Global package takes from its source folder, in the order the one walk of the
// source found them. The archive is written from this list: a file the run did not rewrite is
// read from the source, so the source's data is never copied twice. The list is held in
// memory while it is small and moves to a temporary file when it grows, so memory stays flat
// however many files there are; each entry is kept by its own name, the path built again from
// the folders before it.
#pragma once

#include "support/TreeWalk.h"

#include "support/SpooledBytes.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// One entry of the list: what the archive needs to find it again and to describe a folder.
struct ListedEntry {
    TreeEntry::Kind kind = TreeEntry::Kind::File;  // Folder or File
    QByteArray relativePath;  // below the source folder, '/'-separated, the file system's bytes
    int depth = 1;
    bool throughLink = false;
    quint64 size = 0;            // a file's size when the walk saw it
    FileIdentity identity;       // the file the walk saw (see TreeEntry)
    qint64 modifiedSeconds = 0;  // a folder's time and permissions
    quint32 mode = 0;
};

class CPackageEntryList {
public:
    CPackageEntryList();

    // Appends a folder or a file the walk reported, in walk order; false when the list cannot
    // be written.
    bool Append(const TreeEntry& entry);

    // Files appended and their bytes, as the walk saw them.
    quint64 FileCount() const { return m_files; }
    quint64 ByteCount() const { return m_bytes; }

    // Reading: from the first entry on. Next is false at the end and when the list cannot be
    // read back; ReadFailed tells the two apart.
    bool Rewind();
    bool Next(ListedEntry& entry);
    bool ReadFailed() const { return m_records.ReadFailed() || m_malformed; }

private:
    CSpooledBytes m_records;
    quint64 m_files = 0;
    quint64 m_bytes = 0;
    bool m_malformed = false;  // a record read back did not fit the path before it
    // While reading: the folder names along the current path.
    std::vector<QByteArray> m_folders;
};
