// A strict reader of zip archives such as ours: it finds the end records (Zip64 too) and the
// central directory, checks each entry's local header against its central record, and streams
// each entry's content (stored or deflated) checking its size and CRC-32. An archive counts as
// whole only when every reader reads the same thing in it: one end record, at the end, with no
// second directory in its comment; Zip64 records that agree with it; entries that fill the
// bytes before the central directory with no gap and no overlap, each local header agreeing
// with its central record. Whatever the input holds, it reports problems instead of failing
// hard, never reads outside the input, and every loop is bounded by the sizes it has read, so a
// crafted archive cannot make it run forever or inflate without end.
#pragma once

#include "global/ZipInput.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

struct ZipDirectoryEnd;

// One entry as the central directory records it.
struct ZipReaderEntry {
    QByteArray name;           // the stored name's bytes, '/' between folders
    quint16 flags = 0;         // general purpose flags
    quint16 method = 0;        // 0 stored, 8 deflated
    quint32 crc = 0;           // CRC-32 of the content
    quint64 compressedSize = 0;
    quint64 size = 0;          // content length
    quint64 localOffset = 0;   // where its local header begins
    quint16 madeBy = 0;        // "version made by": the system in the high byte
    quint32 externalAttributes = 0;  // a POSIX st_mode in the upper half where one was stored
    bool IsFolder() const { return name.endsWith('/'); }
    quint32 Mode() const { return externalAttributes >> 16; }
};

// One thing found wrong with the archive.
struct ZipProblem {
    QByteArray entryName;  // the entry it concerns; empty for the archive as a whole
    QString text;
};

class CZipReader {
public:
    explicit CZipReader(IZipInput& input);

    // Reads the end records and the central directory. False when no entry list can be
    // trusted (the end record is missing, the central directory is not where it is said to
    // be); Problems() says why. Entries are then in the order their contents lie in the file.
    bool ReadDirectory();
    const std::vector<ZipReaderEntry>& Entries() const { return m_entries; }

    // Receives the content of one entry, block by block, as it is read (inflated).
    using ContentSink = std::function<void(const char* data, size_t length)>;
    // Chooses the sink for an entry before its content is read; an empty sink drops it.
    using SinkChooser = std::function<ContentSink(const ZipReaderEntry& entry)>;

    // Reads the content of every entry of the directory once, in file order: checks the local
    // header against the central record, that the entries follow one another from the start
    // of the file to the central directory with no byte between them and none shared, and the
    // content's size and CRC-32. Every failure is a problem and the next entry follows.
    // `progress` hears the archive bytes read so far, `stop` is asked per block. False when
    // stopped.
    bool ReadContents(const SinkChooser& sinkFor, const CStopToken& stop,
                      const ProgressReport& progress);

    // Reads the content of one entry of Entries() again, after ReadContents(), into `sink`.
    // False when its local header or its content cannot be read; content that does not match
    // its size or CRC-32 is given as read, and the problem is among Problems() once more.
    bool ReadEntryContent(const ZipReaderEntry& entry, const ContentSink& sink);

    // Everything found wrong so far, in the order found.
    const std::vector<ZipProblem>& Problems() const { return m_problems; }

private:
    // What reading one entry found out besides its problems.
    struct EntryRead {
        quint64 end = 0;        // where its bytes end; 0 when that cannot be known
        bool streamed = false;  // its content went to the sink, whole or not
    };
    bool FindEndRecord(ZipDirectoryEnd& end);
    // Reports an end record before the one at `at` of the archive's last `tail` bytes that
    // could be taken for the end too, and a record signature in the end record's comment.
    void CheckOnlyEndRecord(const QByteArray& tail, int at);
    bool ReadCentralRecords(const ZipDirectoryEnd& end);
    // Reads one entry, whose bytes must end by `nextStart`. False when stopped.
    bool ReadEntry(const ZipReaderEntry& entry, quint64 nextStart, const ContentSink& sink,
                   const CStopToken& stop, const ProgressReport& progress, EntryRead& read);
    // Reports a gap before the entry (or the central directory) at `start` or an overlap with
    // what ended at `expected`.
    void CheckPlacement(const QByteArray& entryName, quint64 start, quint64 expected, bool first);
    // The name in the local header at `offset`, when a whole one lies there before `end`; a
    // null array otherwise.
    QByteArray LocalNameAt(quint64 offset, quint64 end);
    bool CheckLocalHeader(const ZipReaderEntry& entry, quint64& dataOffset, bool& zip64Local);
    // Reads the data descriptor at `offset` that follows the content of `entry`; its length in
    // `length`. False, with the problem reported, when it is missing or disagrees.
    bool ReadDataDescriptor(const ZipReaderEntry& entry, quint64 offset, bool zip64,
                            quint64& length);
    bool StreamStored(const ZipReaderEntry& entry, quint64 dataOffset, const ContentSink& sink,
                      const CStopToken& stop, const ProgressReport& progress, quint32& crc);
    bool StreamDeflated(const ZipReaderEntry& entry, quint64 dataOffset,
                        const ContentSink& sink, const CStopToken& stop,
                        const ProgressReport& progress, quint32& crc, quint64& size);
    void Report(const QByteArray& entryName, const QString& text);

    IZipInput& m_input;
    std::vector<ZipReaderEntry> m_entries;
    std::vector<ZipProblem> m_problems;
    quint64 m_directoryOffset = 0;  // where the central directory begins
    quint64 m_bytesRead = 0;        // archive bytes of contents read, for progress
    QByteArray m_block;
    QByteArray m_inflated;
};
