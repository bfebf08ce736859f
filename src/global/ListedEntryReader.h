// Reading ahead of the archive writer: the entries of a Global package's list, each file
// opened where it lies (in the package folder when the run wrote it there, in the source
// otherwise) and a small one read whole, on a thread of its own, so that reading and writing
// the archive take a core each.
#pragma once

#include "global/ArchiveFileOpen.h"
#include "global/PackageArchive.h"
#include "global/PackageEntryList.h"
#include "global/ZipWriter.h"
#include "platform/NativeFile.h"

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// One listed entry as the reader found it.
struct PreparedEntry {
    ListedEntry listed;
    QByteArray name;          // its own name
    bool inPackage = false;   // the package folder holds it: the run wrote it there
    int error = 0;            // a file that cannot be read: why
    FoundFile found = FoundFile::Same;  // what stands where the walk saw the file
    ZipEntryInfo info;        // a file's size, time and permissions as it was opened
    bool whole = false;       // `content` holds the file
    bool changed = false;     // it kept changing while it was read: `content` is its last read
    QByteArray content;
    std::unique_ptr<CNativeFile> file;  // a larger file, open at its start; closed with the entry
};

// Goes through the list of `sources` a little ahead of the writer, holding at most a few
// megabytes and a few hundred entries. Without a thread of its own it reads each entry when
// it is asked for.
class CListedEntryReader {
public:
    explicit CListedEntryReader(const PackageSources& sources);
    // Stops the thread; what it read ahead is let go.
    ~CListedEntryReader();
    CListedEntryReader(const CListedEntryReader&) = delete;
    CListedEntryReader& operator=(const CListedEntryReader&) = delete;

    // Rewinds the list and opens the package and source folders; false when either fails.
    bool Start();
    // The next entry in list order; false at the end, and when the list could not be read
    // (Failed() then).
    bool Next(PreparedEntry& entry);
    bool Failed() const;

private:
    // Reads and prepares the next entry on the calling thread.
    bool ReadNext(PreparedEntry& entry);
    void Run();
    void Prepare(PreparedEntry& entry);
    // Opens the entry's file where it lies and reads a small one whole; false when it cannot
    // be opened there (`entry` then says why).
    bool OpenFile(PreparedEntry& entry, bool written);

    const PackageSources& m_sources;
    CListedEntryFolders m_folders;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PreparedEntry> m_queue;
    quint64 m_heldBytes = 0;
    bool m_stop = false;
    bool m_done = false;
    bool m_failed = false;
};
