// A file opened by its native path and read or written through the system's own calls: a
// descriptor on POSIX, a handle on Windows. No buffering of its own: callers write in large
// blocks. Every failure keeps the system's reason for ErrorText().
#pragma once

#include "platform/NativePath.h"

#include <QString>
#include <QtGlobal>

#ifndef _WIN32
#include "platform/unix/FileDescriptor.h"
#endif

// One state of a file's content as the system describes it: a file whose size or modification
// time differs from an earlier stamp has changed since.
struct FileStamp {
    qint64 size = -1;     // -1: the file could not be asked
    qint64 modified = 0;  // in the system's own unit: nanoseconds on POSIX, 100 ns on Windows

    bool operator==(const FileStamp& other) const
    {
        return size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class CNativeFile {
public:
    CNativeFile() = default;
    // Closes the file; a temporary file is gone then.
    ~CNativeFile();
    CNativeFile(const CNativeFile&) = delete;
    CNativeFile& operator=(const CNativeFile&) = delete;

    // Opens an existing regular file for writing without changing it, so that it can be
    // flushed; a link at `path` fails it.
    bool OpenExisting(const NativePath& path);
    // Opens a regular file for reading (a link there followed; `followLink` false refuses one).
    // A pipe, a device or a folder is refused without waiting on it.
    bool OpenRead(const NativePath& path, bool followLink = true);
    // Creates a new file for writing; an entry already at `path` (also a link) fails it.
    bool CreateNew(const NativePath& path);
    // Creates a file for writing or empties the one there; a link at `path` fails it rather
    // than being written through.
    bool CreateTruncated(const NativePath& path);
    // Creates a nameless file in the system's temporary folder for writing and reading back;
    // it is gone when closed, also when the process ends.
    bool CreateTemporary();
#ifndef _WIN32
    // Takes over `descriptor` (open for reading or writing); it is closed with this file.
    void Adopt(int descriptor);
    // Gives up the descriptor without closing it: the caller closes it. -1 when none is open.
    int Release();
#endif

    bool IsOpen() const;
    // Reads up to `size` bytes at the current position; the count read (0 at the end), -1 on
    // failure.
    qint64 Read(char* data, qint64 size);
    // Writes all `size` bytes at the current position. False on failure (a full disk).
    bool Write(const char* data, qint64 size);
    // Writes all `size` bytes at `offset`; the current position stays.
    bool WriteAt(quint64 offset, const char* data, qint64 size);
    // Moves the current position to `offset` from the start.
    bool Seek(quint64 offset);
    // The file's size, -1 when it cannot be asked.
    qint64 Size() const;
    // The open file's size and modification time, asked of the open file (size -1 on failure).
    FileStamp Stamp() const;
    // Cuts the file (open for writing) to `size` bytes and moves the current position there.
    bool Truncate(quint64 size);
    // Forces the data written so far onto the disk (fdatasync; FlushFileBuffers on Windows,
    // which needs a file open for writing). False, with the reason, when the disk did not
    // take it: the data may be lost then, as after a failed write.
    bool Flush();
    // Starts writing the data written so far out to the disk, without waiting for it, so that
    // a Flush() later finds that much done (Linux; elsewhere nothing happens).
    void StartWriteBack();
    // Closes the file. False when closing reported an error (data that did not reach it).
    bool Close();
    // Why the last call failed, in the system's words.
    QString ErrorText() const { return m_error; }

private:
    bool Failed();
    bool Opened();
    // One read or write of the system's, of up to `size` bytes (at the current position, or at
    // `at` when that is not negative), tried again when a signal broke it off: the count, 0 at
    // the end, -1 on failure.
    qint64 ReadOnce(char* data, qint64 size);
    qint64 WriteOnce(const char* data, qint64 size, qint64 at);
    // Writes all `size` bytes, as WriteOnce places them.
    bool WriteAll(const char* data, qint64 size, qint64 at);

#ifdef _WIN32
    void* m_handle = nullptr;
#else
    FileDescriptor m_fd;
#endif
    QString m_error;
    NativePath m_path;  // as opened, for the flush hook that tests install
};

// Forces the content of the file at `path` (closed or open elsewhere) onto the disk. (The
// other flushes of the disk, and the hook that hears them all, are in DiskFlush.h.)
bool FlushFile(const NativePath& path, QString* reason = nullptr);
