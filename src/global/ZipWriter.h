// A zip archive written entry by entry into a new file: the entries' metadata comes from the
// caller, who already knows it, and their content from a file the caller has opened. Every
// write is checked, Zip64 is written wherever a size, an offset or the entry count needs it,
// and the finished archive's central directory is read back before it counts.
#pragma once

#include "global/CompressibilityProbe.h"
#include "platform/NativeFile.h"
#include "support/ErrorRecord.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <memory>
#include <string>

class CBackgroundWriter;
struct z_stream_s;

// What the caller knows of one entry; the writer looks nothing up.
struct ZipEntryInfo {
    QByteArray name;      // the name as stored, '/' between folders; its bytes are kept as given
    quint64 size = 0;     // content length of a file
    qint64 modified = 0;  // last modification, seconds since 1970-01-01 UTC
    quint32 mode = 0;     // POSIX st_mode: a file with any execute bit is stored 0755, any
                          // other 0644; a folder always 0755
};

// How a file's content is written.
enum class ZipCompression {
    Store,               // as it is (images, tiles that never shrink)
    DeflateWhenSmaller,  // deflated, unless its first block does not shrink: then stored
};

class CZipWriter {
public:
    CZipWriter();
    // An archive neither finished nor aborted is aborted.
    ~CZipWriter();
    CZipWriter(const CZipWriter&) = delete;
    CZipWriter& operator=(const CZipWriter&) = delete;

    // Creates the archive file at `path`; an existing file is never replaced. False when it
    // cannot be created, or while another archive is open in this writer (which stays so).
    // Per block of content taken in, `progress` hears the content bytes of all entries taken
    // in so far, then `stop` is asked: a stop aborts the archive as Abort() does. `stop` must
    // outlive the archive's writing.
    bool Open(const NativePath& path, const CStopToken& stop = CStopToken::Never(),
              const ProgressReport& progress = ProgressReport());

    // Adds a folder entry ("name/"; the slash is added when missing).
    bool AddFolder(const ZipEntryInfo& info);

    // Adds a file entry with the content of `content`, open for reading at its start, which
    // should hold `info.size` bytes. Content is read in blocks of 1 MiB; an entry that fits
    // one block is written in one piece, a larger one gets its sizes and CRC written into its
    // local header afterwards (no data descriptor). Content that changes while it is read
    // (its size or time moves, or it holds more or fewer bytes than stated) is taken out of
    // the archive again and read once more from its start; when it changes again, the entry
    // holds what that read found, up to the size the content had when it began, and
    // `changed` (when given) says so. False when the content cannot be read or the archive
    // cannot be written.
    bool AddFile(const ZipEntryInfo& info, CNativeFile& content, ZipCompression compression,
                 bool* changed = nullptr);

    // Adds a file entry whose whole content, at most one block of 1 MiB, is in memory:
    // `content` must hold exactly `info.size` bytes (more or fewer fail as a file that changed
    // while it was read).
    bool AddFile(const ZipEntryInfo& info, const QByteArray& content, ZipCompression compression);

    // Writes the central directory and the end records, flushes the file onto the disk and
    // closes it checking that every byte reached it, then reads the end of the file back as a reader would and compares the
    // entry count and the central directory with what was written. False on any failure.
    bool Finish();

    // Stops the archive and removes its file. Nothing happens after Finish() succeeded.
    void Abort();

    // Every call after a failure (or a stop) returns false, and the archive file has then
    // been removed. Error() says what failed, on which file, and why (the first failure
    // only); ErrorText() is its text. Stopped() tells a stop from a failure.
    const ErrorRecord& Error() const { return m_error; }
    QString ErrorText() const { return m_error.Text(); }
    bool Stopped() const { return m_stopped; }

private:
    enum class State { Closed, Open, Finished, Failed };

    struct EntryPlan;
    // Where the archive stood before an entry, to take the entry out again.
    struct EntryMark {
        quint64 offset = 0;
        size_t central = 0;
        quint64 entryCount = 0;
        quint64 contentDone = 0;
    };

    bool Fail(const ErrorRecord& error);
    bool Fail(const QString& words) { return Fail(ErrorRecord{QString(), QString(), words}); }
    bool CheckName(const EntryPlan& entry);
    bool BeginEntry(EntryPlan& entry, const char* first, qint64 length, bool whole,
                    ZipCompression compression);
    bool AddWholeEntry(EntryPlan& entry, const char* data, qint64 length,
                       ZipCompression compression);
    bool Usable();
    // Writes one entry of `content` as read now; `steady` false when it held fewer or more
    // bytes than `info` states.
    bool AddFileEntry(const ZipEntryInfo& info, CNativeFile& content, ZipCompression compression,
                      bool& steady);
    // Reads up to `length` bytes into the block: the count read, short at the content's end;
    // -1, with the archive failed, when the content cannot be read.
    qint64 ReadBlock(CNativeFile& content, qint64 length, const ZipEntryInfo& info);
    // Clears `steady` when the content holds a byte more; false when it cannot be read.
    bool CheckContentEnd(CNativeFile& content, const ZipEntryInfo& info, bool& steady);
    EntryMark Mark() const;
    // Takes back everything written since `mark`.
    bool Rewind(const EntryMark& mark);
    bool ReportBlock(qint64 length);
    // False, with the archive aborted as stopped, once the stop token says stop.
    bool GoOn();
    bool Deflate(const char* data, qint64 length, int flush, bool toArchive);
    bool Append(const char* data, size_t length);
    bool Append(const std::string& bytes) { return Append(bytes.data(), bytes.size()); }
    bool FlushOutput();
    bool WriteNow(const std::string& bytes);
    bool HandOverBlock(qint64 length);
    bool WaitForWrites();
    bool WriteFailed();
    // Fails the archive with "cannot write <path>: <reason>".
    bool WriteError(const QString& reason);
    // Closes the archive file and removes it.
    void RemoveFile();
    bool WriteAt(quint64 offset, const std::string& bytes);
    void AddCentralRecord(const EntryPlan& entry);
    bool VerifyWrittenEnd(const std::string& end);

    NativePath m_path;
    CNativeFile m_file;
    // Writes the output on a thread of its own while the next entries are read.
    std::unique_ptr<CBackgroundWriter> m_background;
    State m_state = State::Closed;
    ErrorRecord m_error;
    bool m_stopped = false;
    const CStopToken* m_stop = &CStopToken::Never();
    ProgressReport m_progress;
    quint64 m_contentDone = 0;

    CCompressibilityProbe m_probe;
    std::unique_ptr<z_stream_s> m_deflate;
    bool m_deflateReady = false;
    std::string m_block;     // content read
    QByteArray m_deflated;   // deflate's output for one block
    qint64 m_deflatedSize = 0;
    std::string m_output;    // bytes not yet handed to the file
    quint64 m_written = 0;   // bytes handed to the file (some may still be on their way)
    std::string m_central;   // the central directory, grown per entry
    quint64 m_entryCount = 0;
};
