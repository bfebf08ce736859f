// Writing a file on a thread of its own: the caller hands over one block at a time and goes on
// making the next while the last is written, so that making and writing take a core each.
// When no thread can be started, every block is written by the caller as it is handed over.
#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CNativeFile;

class CBackgroundWriter {
public:
    // `file` is open for writing; nobody else touches it until Wait() returned or this writer
    // is gone.
    explicit CBackgroundWriter(CNativeFile& file);
    // Waits for the block in hand, then ends the thread.
    ~CBackgroundWriter();
    CBackgroundWriter(const CBackgroundWriter&) = delete;
    CBackgroundWriter& operator=(const CBackgroundWriter&) = delete;

    // Hands `block` over to be appended to the file, after the block before it is written;
    // `block` comes back holding the block written before (its memory is for the next one).
    // False when an earlier write failed (nothing is written then).
    bool Write(std::string& block);

    // Waits until every block handed over is written. False when any write failed.
    bool Wait();

    // What failed, in the file's words; empty while everything was written.
    QString ErrorText() const;

private:
    void Run();
    // Appends `block` to the file; false when not all of it was written.
    bool WriteOut(const std::string& block);

    CNativeFile& m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_block;      // the block being written, or empty
    bool m_busy = false;      // a block is handed over and not yet written
    bool m_closing = false;
    QString m_error;
    std::thread m_thread;
};
