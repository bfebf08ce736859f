// Hands the disk what a copy writes in batches rather than file by file: one call per file
// cost a quarter of a copy's kernel time on a package of small files.
#pragma once

#include "platform/NativePath.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

// Every few thousand files or some hundred megabytes written below `folder`, a thread of its
// own forces the file system that holds it onto the disk while the copy goes on, so that the
// flush which decides that the package is made finds most of the work done. What these
// flushes say is not heard: that deciding flush reports a disk that did not take the data.
// With no thread to spare nothing is handed over early, and the deciding flush does it all.
class CWriteBackBatches {
public:
    explicit CWriteBackBatches(NativePath folder);
    // Waits for a hand-over under way.
    ~CWriteBackBatches();
    CWriteBackBatches(const CWriteBackBatches&) = delete;
    CWriteBackBatches& operator=(const CWriteBackBatches&) = delete;

    // Counts `files` files of `bytes` bytes just written; any thread may call it.
    void Written(quint64 files, quint64 bytes);

private:
    void HandOver();

    const NativePath m_folder;
    std::mutex m_mutex;
    std::condition_variable m_due;
    quint64 m_files = 0;
    quint64 m_bytes = 0;
    bool m_handOverDue = false;
    bool m_closing = false;
    std::thread m_thread;
};
