/*
 * Reads a zip archive through an IZipInput and gathers problems where the archive is damaged or
 * where readers could understand it differently. ReadDirectory comes first: it finds the end
 * record, reads the central directory and sorts the entries by offset. It also sets
 * m_directoryOffset, the limit that the content readers work against. ReadContents then takes the
 * entries front to back, compares each local header with the directory, and streams stored or
 * deflated bytes to a sink while it computes their CRC-32. The block buffers are members shared by
 * the entries, so one reader handles one entry at a time.
 */
#include "global/ZipReader.h"

#include "global/ZipEndRecords.h"
#include "global/ZipFormat.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr quint16 kUnicodePathExtraId = 0x7075;
// Signature and CRC-32 of 4 bytes each, then two 8-byte Zip64 sizes: 4 + 4 + 16 = 24.
constexpr size_t kLongestDataDescriptor = 24;
constexpr quint64 kLongestComment = 0xFFFF;
constexpr qint64 kBlockSize = 1 << 20;

// The block of an extra field with the header ID `id`: its body, or a null array when there
// is none or the field is cut short before it.
QByteArray ExtraBlock(const QByteArray& extra, quint16 id)
{
    // Walks the blocks by their 4-byte headers, an ID and then a body length. The first block with
    // the ID wins. A block whose length runs past the field ends the search, even when its ID
    // matches.
    int at = 0;
    while (at + 4 <= extra.size()) {
        const int length = Le16(extra.constData() + at + 2);
        const int body = at + 4;
        if (body + length > extra.size())
            return QByteArray();
        if (Le16(extra.constData() + at) == id)
            return extra.mid(body, length);
        at = body + length;
    }
    return QByteArray();
}

// The Zip64 values of an extra field: each of `fields` that holds its all-ones mark is
// replaced, in the order size, compressed size, offset, from the 0x0001 block. False when a
// marked value is missing there.
bool ApplyZip64Extra(const QByteArray& extra, std::initializer_list<quint64*> fields)
{
    const QByteArray block = ExtraBlock(extra, kZip64ExtraId);
    int read = 0;
    // An unmarked field takes no room in the block. With the size and the offset marked but not
    // the compressed size, bytes 0 to 7 are the size and bytes 8 to 15 the offset. With nothing
    // marked, no block is needed.
    for (quint64* field : fields) {
        if (*field != kMax32)
            continue;
        if (read + 8 > block.size())
            return false;
        *field = Le64(block.constData() + read);
        read += 8;
    }
    return true;
}

// True when the extra field names the entry otherwise than `name` in an Info-ZIP Unicode Path
// block (a version byte, the CRC-32 of the name it stands for, then the name), which several
// readers take in place of the name.
bool RenamedByUnicodePath(const QByteArray& extra, const QByteArray& name)
{
    // The five skipped bytes are the version and the CRC-32. Neither is compared, so a differing
    // name counts whatever CRC-32 stands before it.
    const QByteArray block = ExtraBlock(extra, kUnicodePathExtraId);
    return !block.isNull() && block.mid(5) != name;
}

// The signatures of the records that a reader looking for the end of an archive, or scanning
// it, takes for the start of a directory or an end: none belongs in a comment.
bool HoldsRecordSignature(const QByteArray& bytes)
{
    for (const char* signature : {"PK\x01\x02", "PK\x05\x06", "PK\x06\x06", "PK\x06\x07"})
        if (bytes.contains(signature))
            return true;
    return false;
}

// The last end-record signature at or before `from` in the archive's last bytes `tail` whose
// comment ends the archive; -1 when there is none.
int EndingRecord(const QByteArray& tail, int from)
{
    // The step from 0 to -1 is made by hand: lastIndexOf takes a start of -1 as the end of the
    // array, so the search would begin again and not finish. A `from` of -1 skips the loop.
    for (int at = from; at >= 0; at = at > 0 ? tail.lastIndexOf("PK\x05\x06", at - 1) : -1) {
        // The room for a whole record is tested first, because the comment length is read at its
        // byte 20. In a tail of 30 bytes, a record at 0 is accepted only with a comment length of
        // 8.
        if (quint64(tail.size() - at) >= kEndRecordSize
            && quint64(at) + kEndRecordSize + Le16(tail.constData() + at + 20)
                   == quint64(tail.size()))
            return at;
    }
    return -1;
}

} // namespace

CZipReader::CZipReader(IZipInput& input) : m_input(input) {}

void CZipReader::Report(const QByteArray& entryName, const QString& text)
{
    m_problems.push_back(ZipProblem{entryName, text});
}

// True means that the directory could be read, not that it is free of problems: those that leave
// it readable are only reported.
bool CZipReader::ReadDirectory()
{
    m_entries.clear();
    ZipDirectoryEnd end;
    if (!FindEndRecord(end) || !ReadCentralRecords(end))
        return false;
    // ReadContents takes the start of the following entry as the limit of the current one, so the
    // order must be that of the offsets and not that of the directory. Entries that share an
    // offset keep their directory order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const ZipReaderEntry& a, const ZipReaderEntry& b) {
                         return a.localOffset < b.localOffset;
                     });
    return true;
}

bool CZipReader::FindEndRecord(ZipDirectoryEnd& end)
{
    // The end record is the last thing in the file, behind a comment of at most 64 KiB.
    const quint64 size = m_input.Size();
    // At most 22 + 65535 = 65557 bytes, read in one go; a smaller archive is read whole.
    const quint64 tail = std::min<quint64>(size, kEndRecordSize + kLongestComment);
    QByteArray bytes(int(tail), Qt::Uninitialized);
    const QString missing = QStringLiteral("no end record: the archive is cut short or is not "
                                           "a zip archive");
    if (tail < kEndRecordSize || !m_input.ReadAt(size - tail, bytes.data(), size_t(tail))) {
        Report(QByteArray(), missing);
        return false;
    }
    // Readers take the last end-record signature for the end record; it must be the one whose
    // comment ends the file, or the archive means different things to different readers. The
    // reading goes on from the one that ends the file, to name what lies in the archive.
    const int last = bytes.lastIndexOf("PK\x05\x06", int(tail - kEndRecordSize));
    // Both indexes are -1 when there is no signature, which is reported further down as a missing
    // end record. The search for `last` began kEndRecordSize bytes before the end, so the fields
    // read for the message below lie inside `bytes`.
    const int at = EndingRecord(bytes, last);
    if (at != last) {
        Report(QByteArray(), QStringLiteral("the last end record is not at the end of the "
                                            "archive (its comment holds %1 bytes, %2 follow "
                                            "it)")
                                 .arg(Le16(bytes.constData() + last + 20))
                                 .arg(quint64(bytes.size() - last) - kEndRecordSize));
    }
    if (at < 0) {
        if (last < 0)
            Report(QByteArray(), missing);
        return false;
    }
    CheckOnlyEndRecord(bytes, at);
    QString problem;
    // The index in the tail becomes an offset in the file. For an archive of 100000 bytes without
    // a comment, `at` is 65535 and the position 100000 - 65557 + 65535 = 99978.
    if (!ReadZipDirectoryEnd(m_input, bytes.constData() + at, size - tail + quint64(at), end,
                             problem)) {
        Report(QByteArray(), problem);
        return false;
    }
    return true;
}

void CZipReader::CheckOnlyEndRecord(const QByteArray& tail, int at)
{
    // An earlier signature counts only when its own comment length reaches exactly to the end of
    // the file, so that its comment would contain the record at `at`. The test for 0 keeps -1 from
    // being passed as a start.
    if (at > 0 && EndingRecord(tail, tail.lastIndexOf("PK\x05\x06", at - 1)) >= 0)
        Report(QByteArray(), QStringLiteral("a second end record ends the archive with its "
                                            "comment: readers take either"));
    if (HoldsRecordSignature(tail.mid(at + int(kEndRecordSize))))
        Report(QByteArray(), QStringLiteral("the archive comment holds the signature of a "
                                            "central directory or end record"));
}

bool CZipReader::ReadCentralRecords(const ZipDirectoryEnd& end)
{
    // No slack is allowed: the directory must end right where the end record begins, or the Zip64
    // end record when there is one. An offset of 900 and a size of 100 need a position of 1000.
    // Comparing each value with the position first keeps the sum from wrapping.
    if (end.directoryOffset > end.position || end.directorySize > end.position
        || end.directoryOffset + end.directorySize != end.position) {
        Report(QByteArray(), QStringLiteral("the central directory is not where the end record "
                                            "says (offset %1, size %2, end record at %3)")
                                 .arg(end.directoryOffset)
                                 .arg(end.directorySize)
                                 .arg(end.position));
        return false;
    }
    m_directoryOffset = end.directoryOffset;
    QByteArray directory;
    // The directory is held in one array whose size is passed as an int, so a larger value must be
    // refused before the cast.
    if (end.directorySize > quint64(std::numeric_limits<int>::max() - 1)) {
        Report(QByteArray(), QStringLiteral("the central directory is too large to read"));
        return false;
    }
    directory.resize(int(end.directorySize));
    if (!m_input.ReadAt(end.directoryOffset, directory.data(), size_t(directory.size()))) {
        Report(QByteArray(), QStringLiteral("the central directory cannot be read"));
        return false;
    }

    int at = 0;
    while (at < directory.size()) {
        const char* record = directory.constData() + at;
        // The fixed part must be there in full before its fields are read; the variable lengths
        // are checked against the rest of the directory afterwards.
        if (size_t(directory.size() - at) < kCentralHeaderSize
            || Le32(record) != kCentralHeaderSignature) {
            Report(QByteArray(), QStringLiteral("the central directory is damaged at offset %1")
                                     .arg(end.directoryOffset + quint64(at)));
            return false;
        }
        const int nameLength = Le16(record + 28);
        const int extraLength = Le16(record + 30);
        const int commentLength = Le16(record + 32);
        // At most 46 + 3 * 65535 = 196651, which fits an int, and at least 46, so each round moves
        // `at` forward.
        const int recordLength = int(kCentralHeaderSize) + nameLength + extraLength + commentLength;
        if (recordLength > directory.size() - at) {
            Report(QByteArray(), QStringLiteral("the central directory is damaged at offset %1")
                                     .arg(end.directoryOffset + quint64(at)));
            return false;
        }
        ZipReaderEntry entry;
        entry.madeBy = Le16(record + 4);
        entry.flags = Le16(record + 8);
        entry.method = Le16(record + 10);
        entry.crc = Le32(record + 16);
        entry.compressedSize = Le32(record + 20);
        entry.size = Le32(record + 24);
        entry.externalAttributes = Le32(record + 38);
        entry.localOffset = Le32(record + 42);
        entry.name = QByteArray(record + kCentralHeaderSize, nameLength);
        const QByteArray extra(record + kCentralHeaderSize + nameLength, extraLength);
        if (RenamedByUnicodePath(extra, entry.name))
            Report(entry.name, QStringLiteral("its Unicode path field gives it another name, "
                                              "which some readers take"));
        // Marked values are replaced in `entry` before it is copied into the list. An entry with a
        // missing value is left out, and so is not in the count compared below either.
        if (ApplyZip64Extra(extra, {&entry.size, &entry.compressedSize, &entry.localOffset}))
            m_entries.push_back(entry);
        else
            Report(entry.name, QStringLiteral("its Zip64 sizes are missing"));
        at += recordLength;
    }
    const quint64 found = quint64(m_entries.size());
    // A wrong count does not fail the reading, since the records themselves were walked to the end
    // of the directory.
    if (found != end.entryCount)
        Report(QByteArray(), QStringLiteral("the end record counts %1 entries, the central "
                                            "directory holds %2")
                                 .arg(end.entryCount)
                                 .arg(found));
    return true;
}

// Needs a successful ReadDirectory. False means that a stop was requested; a damaged entry is
// reported and the reading goes on with the next.
bool CZipReader::ReadContents(const SinkChooser& sinkFor, const CStopToken& stop,
                              const ProgressReport& progress)
{
    // Counts content bytes as they lie in the archive, compressed, summed over the entries;
    // progress receives this running sum.
    m_bytesRead = 0;
    // Where the next entry must begin: the archive holds its entries, one after the other
    // from its first byte, then their directory. A streaming reader reads it front to back,
    // the others by the directory: bytes that no entry holds, or that two hold, read
    // differently.
    quint64 expected = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const ZipReaderEntry& entry = m_entries[i];
        CheckPlacement(entry.name, entry.localOffset, expected, i == 0);
        const quint64 nextStart =
            i + 1 < m_entries.size() ? m_entries[i + 1].localOffset : m_directoryOffset;
        // The end stays 0 when the extent of the entry could not be settled; the next one is then
        // measured from its own start, so one fault is not reported again as a gap. An entry that
        // ends at 120 before one at 130 makes CheckPlacement report 10 bytes.
        EntryRead read;
        if (!ReadEntry(entry, nextStart, sinkFor(entry), stop, progress, read))
            return false;
        // An entry that reaches too far was said to; the next is placed from its own start.
        expected = read.end == 0 ? nextStart : std::min(read.end, nextStart);
    }
    CheckPlacement(QByteArray(), m_directoryOffset, expected, m_entries.empty());
    return true;
}

// Reads one entry out of turn, after ReadDirectory. The limit is the central directory and not the
// next entry, so an overlap with a neighbour is not noticed here. The result tells whether the
// content was streamed to its end; a wrong size or CRC-32 is only reported.
bool CZipReader::ReadEntryContent(const ZipReaderEntry& entry, const ContentSink& sink)
{
    EntryRead read;
    ReadEntry(entry, m_directoryOffset, sink, CStopToken::Never(), ProgressReport(), read);
    return read.streamed;
}

void CZipReader::CheckPlacement(const QByteArray& entryName, quint64 start, quint64 expected,
                                bool first)
{
    if (start < expected) {
        Report(entryName, QStringLiteral("it overlaps the entry before it"));
        return;
    }
    if (start == expected)
        return;
    // A gap may begin with an entry that the directory omits. When a local header lies right at
    // `expected`, that entry is named instead of the number of stray bytes.
    const QByteArray hidden = LocalNameAt(expected, start);
    if (!hidden.isNull()) {
        Report(hidden, QStringLiteral("the central directory does not list it, but a streaming "
                                      "reader finds it (its local header lies at offset %1)")
                           .arg(expected));
    } else if (first) {
        Report(QByteArray(), QStringLiteral("the archive begins with %1 bytes that belong to no "
                                            "entry (a streaming reader reads them first)")
                                 .arg(start - expected));
    } else if (entryName.isEmpty()) {
        Report(entryName, QStringLiteral("%1 bytes before the central directory belong to no "
                                         "entry")
                              .arg(start - expected));
    } else {
        Report(entryName, QStringLiteral("%1 bytes before it belong to no entry")
                              .arg(start - expected));
    }
}

QByteArray CZipReader::LocalNameAt(quint64 offset, quint64 end)
{
    char header[kLocalHeaderSize];
    // Header and name must both fit between `offset` and `end`, so that no bytes of the following
    // entry are taken for a name.
    if (end < offset || end - offset < kLocalHeaderSize
        || !m_input.ReadAt(offset, header, sizeof header) || Le32(header) != kLocalHeaderSignature)
        return QByteArray();
    QByteArray name(Le16(header + 26), Qt::Uninitialized);
    if (end - offset - kLocalHeaderSize < quint64(name.size())
        || !m_input.ReadAt(offset + kLocalHeaderSize, name.data(), size_t(name.size())))
        return QByteArray();
    // A null array means that no header was found, so an entry with an empty name must give an
    // array that is empty but not null.
    return name.isEmpty() ? QByteArray("") : name;
}

bool CZipReader::CheckLocalHeader(const ZipReaderEntry& entry, quint64& dataOffset,
                                  bool& zip64Local)
{
    char header[kLocalHeaderSize];
    if (!m_input.ReadAt(entry.localOffset, header, sizeof header)
        || Le32(header) != kLocalHeaderSignature) {
        Report(entry.name, QStringLiteral("no local header where the central directory says"));
        return false;
    }
    const int nameLength = Le16(header + 26);
    const int extraLength = Le16(header + 28);
    QByteArray nameAndExtra(nameLength + extraLength, Qt::Uninitialized);
    if (!m_input.ReadAt(entry.localOffset + kLocalHeaderSize, nameAndExtra.data(),
                        size_t(nameAndExtra.size()))) {
        Report(entry.name, QStringLiteral("its local header is cut short"));
        return false;
    }
    dataOffset = entry.localOffset + kLocalHeaderSize + quint64(nameAndExtra.size());
    if (nameAndExtra.left(nameLength) != entry.name) {
        Report(entry.name, QStringLiteral("its local header names another entry"));
        return false;
    }
    const QByteArray extra = nameAndExtra.mid(nameLength);
    // The local block, not the central one, decides whether the data descriptor is read with
    // 8-byte sizes.
    zip64Local = !ExtraBlock(extra, kZip64ExtraId).isNull();
    quint64 size = Le32(header + 22);
    quint64 compressedSize = Le32(header + 18);
    const quint32 crc = Le32(header + 14);
    const quint16 flags = Le16(header + 6);
    // Values that follow the content may be left zero here (some writers know the size).
    const bool deferred = (flags & kFlagDataDescriptor) != 0;
    // With the flag set, a local 0 agrees with any central value; a local value other than 0 must
    // still be equal.
    const auto same = [deferred](quint64 local, quint64 central) {
        return local == central || (deferred && local == 0);
    };
    // ApplyZip64Extra has to run first: it replaces the marked sizes that the comparisons after it
    // use.
    const bool agrees = ApplyZip64Extra(extra, {&size, &compressedSize})
                        && same(size, entry.size) && same(compressedSize, entry.compressedSize)
                        && same(crc, entry.crc);
    if (flags != entry.flags || Le16(header + 8) != entry.method || !agrees
        || RenamedByUnicodePath(extra, entry.name)) {
        Report(entry.name, QStringLiteral("its local header differs from the central "
                                          "directory"));
        return false;
    }
    return true;
}

bool CZipReader::ReadDataDescriptor(const ZipReaderEntry& entry, quint64 offset, bool zip64,
                                    quint64& length)
{
    char bytes[kLongestDataDescriptor];
    // The signature is optional, and the values start behind it when it is there. That makes 12 or
    // 16 bytes with 4-byte sizes and 20 or 24 with 8-byte ones.
    const size_t signature = m_input.ReadAt(offset, bytes, 4)
                                     && Le32(bytes) == kDataDescriptorSignature
                                 ? 4
                                 : 0;
    const size_t sizeLength = zip64 ? 8 : 4;
    length = signature + 4 + 2 * sizeLength;
    const char* values = bytes + signature;
    const auto sizeAt = [&](size_t at) {
        return zip64 ? Le64(values + at) : quint64(Le32(values + at));
    };
    // The CRC-32 is followed by the compressed size at byte 4 and the size at byte 8, or at byte
    // 12 with Zip64.
    if (!m_input.ReadAt(offset, bytes, size_t(length)) || Le32(values) != entry.crc
        || sizeAt(4) != entry.compressedSize || sizeAt(4 + sizeLength) != entry.size) {
        Report(entry.name, QStringLiteral("its data descriptor is missing or differs from the "
                                          "central directory"));
        return false;
    }
    return true;
}

bool CZipReader::ReadEntry(const ZipReaderEntry& entry, quint64 nextStart,
                           const ContentSink& sink, const CStopToken& stop,
                           const ProgressReport& progress, EntryRead& read)
{
    quint64 dataOffset = 0;
    bool zip64Local = false;
    // A bad local header costs only this entry: `read` stays untouched and the run goes on unless
    // a stop was requested.
    if (!CheckLocalHeader(entry, dataOffset, zip64Local))
        return !stop.Requested();
    quint64 descriptorLength = 0;
    bool placed = true;
    if (entry.flags & kFlagDataDescriptor) {
        // A stored entry has no end of its own: a streaming reader would have to guess it.
        if (entry.method == kMethodStored)
            Report(entry.name, QStringLiteral("it is stored with its sizes after its content: a "
                                              "streaming reader cannot tell where it ends"));
        // The bounds are tested before the descriptor is read; when they fail, its length stays 0
        // and the overrun is reported below. A descriptor that is wrong but fits leaves the end
        // unsettled, yet the content is still streamed.
        placed = dataOffset <= nextStart && entry.compressedSize <= nextStart - dataOffset
                 && ReadDataDescriptor(entry, dataOffset + entry.compressedSize, zip64Local,
                                       descriptorLength);
    }
    // The sum cannot wrap: a descriptor length is added only after the compressed size was found
    // to fit before nextStart. Below, dataOffset is compared first so that the subtraction cannot
    // wrap either.
    const quint64 length = entry.compressedSize + descriptorLength;
    if (dataOffset > nextStart || length > nextStart - dataOffset) {
        Report(entry.name, QStringLiteral("its content reaches into the next entry or the "
                                          "central directory"));
        return !stop.Requested();
    }
    if (placed)
        read.end = dataOffset + length;
    // The end is recorded before this point, so the entry after an encrypted one is still placed
    // correctly although no content is read.
    if (entry.flags & kFlagEncrypted) {
        Report(entry.name, QStringLiteral("it is encrypted"));
        return true;
    }
    quint32 crc = 0;
    quint64 size = 0;
    bool whole = false;
    if (entry.method == kMethodStored) {
        whole = StreamStored(entry, dataOffset, sink, stop, progress, crc);
        size = entry.compressedSize;
    } else if (entry.method == kMethodDeflated) {
        whole = StreamDeflated(entry, dataOffset, sink, stop, progress, crc, size);
    } else {
        Report(entry.name, QStringLiteral("unknown compression method %1").arg(entry.method));
        return true;
    }
    // The stream functions return false for a stop and for damage alike. Asking again tells them
    // apart; damage has had its line already.
    if (stop.Requested())
        return false;
    read.streamed = whole;
    if (!whole)
        return true;
    // The CRC-32 is compared only when the size agrees, so that one damage gives one line.
    if (size != entry.size)
        Report(entry.name, QStringLiteral("its content holds %1 bytes, the directory says %2")
                               .arg(size)
                               .arg(entry.size));
    else if (crc != entry.crc)
        Report(entry.name, QStringLiteral("its content does not match its CRC-32 (damaged "
                                          "data)"));
    return true;
}

bool CZipReader::StreamStored(const ZipReaderEntry& entry, quint64 dataOffset,
                              const ContentSink& sink, const CStopToken& stop,
                              const ProgressReport& progress, quint32& crc)
{
    // An empty entry still gets a buffer of one byte. The loop then does not run and the CRC-32
    // stays 0, which is the value for no data.
    m_block.resize(int(std::min<quint64>(kBlockSize, std::max<quint64>(entry.compressedSize, 1))));
    quint64 done = 0;
    while (done < entry.compressedSize) {
        if (stop.Requested())
            return false;
        const size_t length = size_t(std::min<quint64>(kBlockSize, entry.compressedSize - done));
        if (!m_input.ReadAt(dataOffset + done, m_block.data(), length)) {
            Report(entry.name, QStringLiteral("its content cannot be read"));
            return false;
        }
        // Passing the previous result carries the CRC-32 across blocks. It is computed without a
        // sink too, so an entry can be checked without handing its content on.
        crc = libdeflate_crc32(crc, m_block.constData(), length);
        if (sink)
            sink(m_block.constData(), length);
        done += length;
        m_bytesRead += length;
        if (progress)
            progress(m_bytesRead);
    }
    return true;
}

bool CZipReader::StreamDeflated(const ZipReaderEntry& entry, quint64 dataOffset,
                                const ContentSink& sink, const CStopToken& stop,
                                const ProgressReport& progress, quint32& crc, quint64& size)
{
    // The zeroed structure matters: inflateInit2 reads the input and allocator fields, and null
    // allocators select those of zlib.
    z_stream stream{};
    // Negative window bits select raw deflate data, since a zip entry has no zlib header or
    // checksum around it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        Report(entry.name, QStringLiteral("cannot start inflating"));
        return false;
    }
    m_block.resize(int(kBlockSize));
    m_inflated.resize(int(kBlockSize));
    quint64 consumed = 0;
    int status = Z_OK;
    bool damaged = false;
    bool outputFull = false;  // inflate may hold more output for the input it has taken
    while (status != Z_STREAM_END && !damaged) {
        if (stop.Requested()) {
            inflateEnd(&stream);
            return false;
        }
        // More input is read only when the last block is used up and the output had room left. A
        // few KiB that inflate to 3 MiB fill the output several times, and inflate must be called
        // again without new input to hand over the rest.
        if (stream.avail_in == 0 && !outputFull) {
            const size_t length = size_t(std::min<quint64>(kBlockSize,
                                                           entry.compressedSize - consumed));
            if (length == 0 || !m_input.ReadAt(dataOffset + consumed, m_block.data(), length)) {
                damaged = true;  // the stream needs more than the entry holds
                break;
            }
            consumed += length;
            m_bytesRead += length;
            if (progress)
                progress(m_bytesRead);
            stream.next_in = reinterpret_cast<Bytef*>(m_block.data());
            stream.avail_in = uInt(length);
        }
        stream.next_out = reinterpret_cast<Bytef*>(m_inflated.data());
        stream.avail_out = uInt(m_inflated.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = size_t(m_inflated.size()) - stream.avail_out;
        outputFull = stream.avail_out == 0;
        // No progress for want of input: the next round reads more.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            status = Z_OK;
        crc = libdeflate_crc32(crc, m_inflated.constData(), produced);
        size += produced;
        // The sink gets the block before the check below, so it may hold part of the content when
        // the function returns false.
        if (sink && produced > 0)
            sink(m_inflated.constData(), produced);
        // Inflating more than the entry's stated size is never needed: it ends a crafted
        // entry that would fill the memory or the time.
        damaged = (status != Z_OK && status != Z_STREAM_END) || size > entry.size;
    }
    // The stream must use up the entry exactly. One that ends after 90 of 100 bytes leaves
    // avail_in at 10; when it ends in an earlier block, `consumed` shows the bytes that were not
    // read.
    const bool trailing = stream.avail_in != 0 || consumed != entry.compressedSize;
    inflateEnd(&stream);
    if (damaged || trailing) {
        Report(entry.name, QStringLiteral("its compressed content is damaged"));
        return false;
    }
    return true;
}
