// The zip format as far as an archive writer needs it: local headers with their sizes known
// before or written after the data, a central directory, Zip64 records where 32 bits do not
// suffice, and nothing that a reader would have to guess.
#include "global/ZipWriter.h"

#include "global/ZipEndRecords.h"
#include "global/ZipFormat.h"
#include "support/BackgroundWriter.h"
#include "support/ChangingFiles.h"
#include "support/FileSystem.h"


#include <libdeflate.h>
#include <utf8.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <ctime>
#include <limits>

namespace {

constexpr qint64 kBlockSize = 1 << 20;
constexpr size_t kOutputFlushSize = 1 << 20;

// Made by Unix (so that readers take the permissions from the external attributes), in the
// format's version 6.3, which has the UTF-8 flag.
constexpr quint16 kMadeBy = (3 << 8) | 63;
constexpr quint16 kVersionNeeded = 20;
constexpr quint16 kVersionNeededZip64 = 45;
constexpr quint16 kTimestampExtraId = 0x5455;
constexpr quint32 kDosFolderAttribute = 0x10;
constexpr quint32 kFolderType = 0040000;
constexpr quint32 kFileType = 0100000;
constexpr quint32 kAnyExecute = 0111;

// The permissions an entry carries: the recipient unpacks a plain file or folder, whatever
// the disk here said. Set-user-ID, set-group-ID, sticky and write-for-all bits never travel.
quint32 PlainMode(quint32 mode, bool folder)
{
    if (folder)
        return kFolderType | 0755;
    return kFileType | ((mode & kAnyExecute) ? 0755 : 0644);
}

void Put16(std::string& out, quint64 value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, quint64 value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

void Put64(std::string& out, quint64 value)
{
    Put32(out, value & kMax32);
    Put32(out, value >> 32);
}

// The most deflate can make of `length` bytes at the default settings (zlib's bound), with
// room for the flush after the first block.
quint64 DeflateBound(quint64 length)
{
    return length + (length >> 12) + (length >> 14) + (length >> 25) + 64;
}

// The UTF-8 flag marks names that are UTF-8 beyond ASCII; a name that is not valid UTF-8 is
// stored without it, so that readers restore its bytes as they are.
bool NeedsUtf8Flag(const QByteArray& name)
{
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && utf8::is_valid(name.begin(), name.end());
}

struct DosTime {
    quint16 time = 0;
    quint16 date = (1 << 5) | 1;  // 1980-01-01, the earliest the format holds
};

// The local time of `seconds` as the format's date and time fields, held to their range.
DosTime ToDosTime(qint64 seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef Q_OS_WIN
    const bool converted = localtime_s(&parts, &time) == 0;
#else
    const bool converted = localtime_r(&time, &parts) != nullptr;
#endif
    DosTime dos;
    if (!converted || parts.tm_year < 80)
        return dos;
    if (parts.tm_year > 80 + 127) {
        dos.time = (23 << 11) | (59 << 5) | 29;
        dos.date = (127 << 9) | (12 << 5) | 31;
        return dos;
    }
    dos.time = static_cast<quint16>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    dos.date = static_cast<quint16>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5)
                                    | parts.tm_mday);
    return dos;
}

// A file whose content could not be read, in the words of its device.
ErrorRecord ContentError(const ZipEntryInfo& info, const QString& words)
{
    return ErrorRecord{QStringLiteral("cannot read"), PathFromNativeBytes(info.name), words};
}

// A file that held more or fewer bytes than stated: it changed between looking and reading.
ErrorRecord ContentChanged(const ZipEntryInfo& info)
{
    return ErrorRecord{QString(), PathFromNativeBytes(info.name),
                       QStringLiteral("changed while it was read")};
}

} // namespace

// One entry as its headers describe it.
struct CZipWriter::EntryPlan {
    QByteArray name;
    bool folder = false;
    quint16 flags = 0;
    quint16 method = kMethodStored;
    DosTime dosTime;
    bool hasTimestamp = false;  // the UTC time fits the extended-timestamp field
    qint64 modified = 0;
    quint32 mode = 0;
    bool zip64Sizes = false;    // decided before the data, the same in both headers
    quint64 offset = 0;
    quint32 crc = 0;
    quint64 compressed = 0;
    quint64 size = 0;

    EntryPlan(const ZipEntryInfo& info, bool isFolder)
        : name(info.name), folder(isFolder), modified(info.modified),
          size(isFolder ? 0 : info.size)
    {
        if (folder && !name.endsWith('/'))
            name.append('/');
        flags = NeedsUtf8Flag(name) ? kUtf8Flag : 0;
        dosTime = ToDosTime(info.modified);
        hasTimestamp = info.modified >= std::numeric_limits<qint32>::min()
                       && info.modified <= std::numeric_limits<qint32>::max();
        mode = PlainMode(info.mode, folder);
    }

    std::string TimestampExtra() const
    {
        std::string extra;
        if (hasTimestamp) {
            Put16(extra, kTimestampExtraId);
            Put16(extra, 5);
            extra.push_back(1);  // the modification time follows
            Put32(extra, static_cast<quint32>(static_cast<qint32>(modified)));
        }
        return extra;
    }

    // The local header; for a Zip64 entry its sizes are in the Zip64 field, both of them.
    std::string LocalHeader() const
    {
        std::string extra;
        if (zip64Sizes) {
            Put16(extra, kZip64ExtraId);
            Put16(extra, 16);
            Put64(extra, size);
            Put64(extra, compressed);
        }
        extra += TimestampExtra();

        std::string header;
        Put32(header, kLocalHeaderSignature);
        Put16(header, zip64Sizes ? kVersionNeededZip64 : kVersionNeeded);
        Put16(header, flags);
        Put16(header, method);
        Put16(header, dosTime.time);
        Put16(header, dosTime.date);
        Put32(header, crc);
        Put32(header, zip64Sizes ? kMax32 : compressed);
        Put32(header, zip64Sizes ? kMax32 : size);
        Put16(header, static_cast<quint64>(name.size()));
        Put16(header, extra.size());
        header.append(name.constData(), static_cast<size_t>(name.size()));
        return header + extra;
    }

    // The central directory record; its Zip64 field holds the values that do not fit.
    std::string CentralRecord() const
    {
        const bool zip64Offset = offset >= kMax32;
        std::string extra;
        if (zip64Sizes || zip64Offset) {
            Put16(extra, kZip64ExtraId);
            Put16(extra, (zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0));
            if (zip64Sizes) {
                Put64(extra, size);
                Put64(extra, compressed);
            }
            if (zip64Offset)
                Put64(extra, offset);
        }
        const bool zip64 = !extra.empty();
        extra += TimestampExtra();

        std::string record;
        Put32(record, kCentralHeaderSignature);
        Put16(record, kMadeBy);
        Put16(record, zip64 ? kVersionNeededZip64 : kVersionNeeded);
        Put16(record, flags);
        Put16(record, method);
        Put16(record, dosTime.time);
        Put16(record, dosTime.date);
        Put32(record, crc);
        Put32(record, zip64Sizes ? kMax32 : compressed);
        Put32(record, zip64Sizes ? kMax32 : size);
        Put16(record, static_cast<quint64>(name.size()));
        Put16(record, extra.size());
        Put16(record, 0);  // comment
        Put16(record, 0);  // disk
        Put16(record, 0);  // internal attributes
        Put32(record, (static_cast<quint64>(mode) << 16) | (folder ? kDosFolderAttribute : 0));
        Put32(record, zip64Offset ? kMax32 : offset);
        record.append(name.constData(), static_cast<size_t>(name.size()));
        return record + extra;
    }
};

CZipWriter::CZipWriter() : m_deflate(new z_stream_s{}) {}

CZipWriter::~CZipWriter()
{
    Abort();
    if (m_deflateReady)
        deflateEnd(m_deflate.get());
}

bool CZipWriter::Open(const NativePath& path, const CStopToken& stop, const ProgressReport& progress)
{
    if (m_state == State::Open)
        return false;  // the archive that is open stays as it is
    m_error = ErrorRecord();
    m_stopped = false;
    m_stop = &stop;
    m_progress = progress;
    m_contentDone = 0;
    m_output.clear();
    m_written = 0;
    m_central.clear();
    m_entryCount = 0;

    if (!m_deflateReady) {
        // Raw deflate: the zip headers carry what zlib's own wrapper would.
        m_deflateReady = deflateInit2(m_deflate.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                                      -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                         == Z_OK;
        if (!m_deflateReady) {
            m_state = State::Failed;
            m_error.reason = QStringLiteral("the compressor could not be set up");
            return false;
        }
    }
    m_block.resize(static_cast<size_t>(kBlockSize));
    m_deflated.resize(static_cast<int>(DeflateBound(kBlockSize)));

    m_path = path;
    if (!m_file.CreateNew(path)) {
        m_state = State::Failed;
        m_error = ErrorRecord{QStringLiteral("cannot create"), path.Text(), m_file.ErrorText()};
        return false;
    }
    m_background = std::make_unique<CBackgroundWriter>(m_file);
    m_state = State::Open;
    return true;
}

bool CZipWriter::AddFolder(const ZipEntryInfo& info)
{
    // A tree of many folders is long work too: a stop is heard here as well as per block.
    if (!Usable() || !GoOn())
        return false;
    EntryPlan entry(info, true);
    if (!CheckName(entry))
        return false;
    entry.offset = m_written + m_output.size();
    if (!Append(entry.LocalHeader()))
        return false;
    AddCentralRecord(entry);
    return true;
}

bool CZipWriter::AddFile(const ZipEntryInfo& info, CNativeFile& content, ZipCompression compression,
                         bool* changed)
{
    if (!Usable())
        return false;
    const EntryMark mark = Mark();
    const QByteArray name = info.name.mid(info.name.lastIndexOf('/') + 1);
    ZipEntryInfo stated = info;
    for (int read = 0;; ++read) {
        const FileStamp before = content.Stamp();
        bool steady = true;
        if (!AddFileEntry(stated, content, compression, steady))
            return false;
        ReportContentRead(name);
        // One look at the open file after the read tells a steady file from a changing one.
        const FileStamp after = content.Stamp();
        if (after.size < 0)
            return Fail(ContentError(info, content.ErrorText()));
        steady = steady && after == before;
        if (steady || read == 1) {
            if (changed)
                *changed = !steady;
            return true;
        }
        if (!Rewind(mark))
            return false;
        if (!content.Seek(0))
            return Fail(ContentError(info, content.ErrorText()));
        stated.size = static_cast<quint64>(after.size);
    }
}

bool CZipWriter::AddFileEntry(const ZipEntryInfo& info, CNativeFile& content,
                              ZipCompression compression, bool& steady)
{
    EntryPlan entry(info, false);
    if (!CheckName(entry))
        return false;

    const qint64 first = static_cast<qint64>(std::min<quint64>(info.size, kBlockSize));
    const qint64 got = ReadBlock(content, first, info);
    if (got < 0)
        return false;
    if (got < first || static_cast<quint64>(got) == info.size) {
        steady = got == first;
        if (steady && !CheckContentEnd(content, info, steady))
            return false;
        entry.size = static_cast<quint64>(got);
        return AddWholeEntry(entry, m_block.data(), got, compression);
    }
    if (!BeginEntry(entry, m_block.data(), first, false, compression))
        return false;
    const bool deflated = entry.method == kMethodDeflated;

    // A larger entry: its header now, its sizes and CRC into that header after the data.
    if (!Append(entry.LocalHeader()))
        return false;
    const quint64 dataStart = m_written + m_output.size();
    const bool firstAppended = deflated
                                   ? Append(m_deflated.constData(), static_cast<size_t>(m_deflatedSize))
                                   : HandOverBlock(first);
    if (!firstAppended || !ReportBlock(first))
        return false;
    quint64 done = static_cast<quint64>(first);
    while (done < info.size) {
        const qint64 length = static_cast<qint64>(std::min<quint64>(info.size - done, kBlockSize));
        const qint64 count = ReadBlock(content, length, info);
        if (count < 0)
            return false;
        entry.crc = libdeflate_crc32(entry.crc, m_block.data(), static_cast<size_t>(count));
        const bool appended = deflated ? Deflate(m_block.data(), count, Z_NO_FLUSH, true)
                                       : HandOverBlock(count);
        if (!appended || !ReportBlock(count))
            return false;
        done += static_cast<quint64>(count);
        if (count < length)
            break;
    }
    steady = done == info.size;
    if (steady && !CheckContentEnd(content, info, steady))
        return false;
    if (deflated && !Deflate(nullptr, 0, Z_FINISH, true))
        return false;
    // What was read is what the headers describe, also when the content ended early.
    entry.size = done;
    entry.compressed = m_written + m_output.size() - dataStart;
    if (!entry.zip64Sizes && entry.compressed >= kMax32)
        return Fail(ErrorRecord{QString(), PathFromNativeBytes(info.name),
                                QStringLiteral("grew past 4 GiB when compressed")});
    if (!WriteAt(entry.offset, entry.LocalHeader()))
        return false;
    AddCentralRecord(entry);
    return true;
}

bool CZipWriter::AddFile(const ZipEntryInfo& info, const QByteArray& content,
                         ZipCompression compression)
{
    if (!Usable())
        return false;
    EntryPlan entry(info, false);
    if (!CheckName(entry))
        return false;
    if (info.size > static_cast<quint64>(kBlockSize))
        return Fail(ErrorRecord{QString(), PathFromNativeBytes(info.name),
                                QStringLiteral("is too large to be held")});
    if (static_cast<quint64>(content.size()) != info.size)
        return Fail(ContentChanged(info));
    return AddWholeEntry(entry, content.constData(), content.size(), compression);
}

bool CZipWriter::CheckName(const EntryPlan& entry)
{
    if (entry.name.isEmpty() || entry.name.size() > static_cast<int>(kMax16))
        return Fail(QStringLiteral("the entry name is empty or too long: ") + QString::fromUtf8(entry.name));
    // No name Windows can hold has one, and with them a name can spell the signature of an
    // end record that readers may take for the archive's own.
    const auto control = std::find_if(entry.name.begin(), entry.name.end(),
                                      [](char byte) { return quint8(byte) < 0x20; });
    if (control != entry.name.end())
        return Fail(QStringLiteral("the entry name holds a control character: ")
                    + QString::fromUtf8(entry.name.toPercentEncoding("/")));
    return true;
}

// Takes the CRC of the first block and decides the method there: content that does not
// shrink in its first block, or that the probe finds hardly shrinks, is stored. A deflated first block waits in m_deflated.
bool CZipWriter::BeginEntry(EntryPlan& entry, const char* first, qint64 length, bool whole,
                            ZipCompression compression)
{
    entry.crc = libdeflate_crc32(0, first, static_cast<size_t>(length));
    bool deflated = false;
    if (compression == ZipCompression::DeflateWhenSmaller && length > 0
        && m_probe.WorthDeflating(first, length)) {
        deflateReset(m_deflate.get());
        if (!Deflate(first, length, whole ? Z_FINISH : Z_SYNC_FLUSH, false))
            return false;
        deflated = m_deflatedSize < length;
    }
    entry.method = deflated ? kMethodDeflated : kMethodStored;
    entry.zip64Sizes = entry.size >= kMax32 || (deflated && DeflateBound(entry.size) >= kMax32);
    entry.offset = m_written + m_output.size();
    return true;
}

// Small entries, the most of an archive, go out in one piece with their sizes known.
bool CZipWriter::AddWholeEntry(EntryPlan& entry, const char* data, qint64 length,
                               ZipCompression compression)
{
    if (!BeginEntry(entry, data, length, true, compression))
        return false;
    const bool deflated = entry.method == kMethodDeflated;
    const qint64 stored = deflated ? m_deflatedSize : length;
    entry.compressed = static_cast<quint64>(stored);
    if (!Append(entry.LocalHeader())
        || !Append(deflated ? m_deflated.constData() : data, static_cast<size_t>(stored))
        || !ReportBlock(length))
        return false;
    AddCentralRecord(entry);
    return true;
}

bool CZipWriter::Finish()
{
    if (!Usable())
        return false;
    const quint64 centralOffset = m_written + m_output.size();
    const quint64 centralSize = m_central.size();
    // Readers look for a Zip64 locator right before the end record even when the end record
    // does not ask for one: when the directory's last bytes happen to hold its signature (a
    // name or a time can), a real locator there is the only reading every reader agrees on.
    const bool looksLocated = centralSize >= kZip64LocatorSize
        && Le32(m_central.data() + centralSize - kZip64LocatorSize) == kZip64LocatorSignature;
    const bool zip64End = m_entryCount >= kMax16 || centralOffset >= kMax32 || centralSize >= kMax32
                          || looksLocated;

    std::string end;
    if (zip64End) {
        Put32(end, kZip64EndSignature);
        Put64(end, kZip64EndSize - 12);
        Put16(end, kMadeBy);
        Put16(end, kVersionNeededZip64);
        Put32(end, 0);  // this disk
        Put32(end, 0);  // the central directory's disk
        Put64(end, m_entryCount);
        Put64(end, m_entryCount);
        Put64(end, centralSize);
        Put64(end, centralOffset);
        Put32(end, kZip64LocatorSignature);
        Put32(end, 0);
        Put64(end, centralOffset + centralSize);
        Put32(end, 1);  // disks in all
    }
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, zip64End ? kMax16 : m_entryCount);
    Put16(end, zip64End ? kMax16 : m_entryCount);
    Put32(end, zip64End ? kMax32 : centralSize);
    Put32(end, zip64End ? kMax32 : centralOffset);
    Put16(end, 0);  // comment

    if (!WriteNow(m_central) || !WriteNow(end))
        return false;
    m_background.reset();
    // The state stays Open until the archive is verified, so that a failure removes it. On the
    // disk before anyone renames it into place or reports it made.
    if (!m_file.Flush() || !m_file.Close())
        return WriteError(m_file.ErrorText());
    if (!VerifyWrittenEnd(end))
        return false;
    m_state = State::Finished;
    std::string().swap(m_central);
    return true;
}

void CZipWriter::Abort()
{
    if (m_state != State::Open)
        return;
    if (!m_error.IsSet())
        m_error.reason = QStringLiteral("the archive was abandoned");
    m_state = State::Failed;
    m_background.reset();
    RemoveFile();
    std::string().swap(m_central);
}

bool CZipWriter::Fail(const ErrorRecord& error)
{
    if (!m_error.IsSet())
        m_error = error;
    if (m_state == State::Open) {
        m_background.reset();
        RemoveFile();
    } else if (m_state == State::Finished) {
        return false;
    }
    m_state = State::Failed;
    std::string().swap(m_central);
    return false;
}

bool CZipWriter::Usable()
{
    if (m_state == State::Open)
        return true;
    if (!m_error.IsSet())
        m_error.reason = QStringLiteral("no archive is open");
    return false;
}

qint64 CZipWriter::ReadBlock(CNativeFile& content, qint64 length, const ZipEntryInfo& info)
{
    const qint64 count = content.Read(m_block.data(), length);
    if (count < 0)
        Fail(ContentError(info, content.ErrorText()));
    return count;
}

bool CZipWriter::CheckContentEnd(CNativeFile& content, const ZipEntryInfo& info, bool& steady)
{
    char extra = 0;
    const qint64 more = content.Read(&extra, 1);
    if (more < 0)
        return Fail(ContentError(info, content.ErrorText()));
    steady = steady && more == 0;
    return true;
}

CZipWriter::EntryMark CZipWriter::Mark() const
{
    return EntryMark{m_written + m_output.size(), m_central.size(), m_entryCount, m_contentDone};
}

bool CZipWriter::Rewind(const EntryMark& mark)
{
    if (mark.offset >= m_written) {
        m_output.resize(static_cast<size_t>(mark.offset - m_written));
    } else {
        // Everything held back lies after the mark; what was handed over is cut off the file.
        m_output.clear();
        if (!WaitForWrites())
            return false;
        if (!m_file.Truncate(mark.offset))
            return WriteError(m_file.ErrorText());
        m_written = mark.offset;
    }
    m_central.resize(mark.central);
    m_entryCount = mark.entryCount;
    m_contentDone = mark.contentDone;
    return true;
}

bool CZipWriter::ReportBlock(qint64 length)
{
    m_contentDone += static_cast<quint64>(length);
    if (m_progress)
        m_progress(m_contentDone);
    return GoOn();
}

bool CZipWriter::GoOn()
{
    if (!m_stop->Requested())
        return true;
    m_stopped = true;
    return Fail(QStringLiteral("stopped"));
}

// Feeds `length` bytes to the deflate stream. Its output goes to the archive as it comes, or,
// for an entry's first block (flushed with Z_SYNC_FLUSH or Z_FINISH), stays whole in
// m_deflated (m_deflatedSize bytes), which is large enough for it.
bool CZipWriter::Deflate(const char* data, qint64 length, int flush, bool toArchive)
{
    z_stream_s& stream = *m_deflate;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(m_deflated.data());
        stream.avail_out = static_cast<uInt>(m_deflated.size());
        const int result = deflate(&stream, flush);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Fail(QStringLiteral("the compressor failed"));
        const qint64 produced = m_deflated.size() - static_cast<qint64>(stream.avail_out);
        if (!toArchive) {
            m_deflatedSize = produced;
            return true;
        }
        if (produced > 0 && !Append(m_deflated.constData(), static_cast<size_t>(produced)))
            return false;
        const bool done = flush == Z_FINISH ? result == Z_STREAM_END
                                            : stream.avail_in == 0 && stream.avail_out > 0;
        if (done)
            return true;
    }
}

bool CZipWriter::Append(const char* data, size_t length)
{
    m_output.append(data, length);
    return m_output.size() < kOutputFlushSize || FlushOutput();
}

// Writes `bytes` after everything appended, from where they are: the central directory of
// many entries is not copied once more.
bool CZipWriter::WriteNow(const std::string& bytes)
{
    if (!FlushOutput() || !WaitForWrites())
        return false;
    const qint64 length = static_cast<qint64>(bytes.size());
    if (!m_file.Write(bytes.data(), length))
        return WriteError(m_file.ErrorText());
    m_written += bytes.size();
    return true;
}

// Hands the output to the background writer: the next entries are read and compressed while
// it is written.
bool CZipWriter::FlushOutput()
{
    if (m_output.empty())
        return true;
    const quint64 length = m_output.size();
    if (!m_background->Write(m_output))
        return WriteFailed();
    m_output.clear();
    m_written += length;
    return true;
}

// Stored content goes to the writer in the block it was read into, without a copy; the block
// that comes back takes the next read.
bool CZipWriter::HandOverBlock(qint64 length)
{
    if (!FlushOutput())
        return false;
    m_block.resize(static_cast<size_t>(length));
    if (!m_background->Write(m_block))
        return WriteFailed();
    m_written += static_cast<quint64>(length);
    m_block.resize(static_cast<size_t>(kBlockSize));
    return true;
}

bool CZipWriter::WaitForWrites()
{
    return m_background->Wait() || WriteFailed();
}

bool CZipWriter::WriteFailed()
{
    return WriteError(m_background->ErrorText());
}

bool CZipWriter::WriteError(const QString& reason)
{
    return Fail(ErrorRecord{QStringLiteral("cannot write"), m_path.Text(), reason});
}

void CZipWriter::RemoveFile()
{
    m_file.Close();
    std::error_code error;
    std::filesystem::remove(m_path.Fs(), error);
}

// Rewrites bytes already given to the archive: in the output still held, or in the file.
bool CZipWriter::WriteAt(quint64 offset, const std::string& bytes)
{
    if (offset >= m_written) {
        m_output.replace(static_cast<size_t>(offset - m_written), bytes.size(), bytes);
        return true;
    }
    if (!FlushOutput() || !WaitForWrites())
        return false;
    const qint64 length = static_cast<qint64>(bytes.size());
    if (!m_file.WriteAt(offset, bytes.data(), length))
        return WriteError(m_file.ErrorText());
    return true;
}

void CZipWriter::AddCentralRecord(const EntryPlan& entry)
{
    m_central += entry.CentralRecord();
    ++m_entryCount;
}

// Reads the end records as a reader finds them, from the end of the file, and the central
// directory they point to, and compares both with what was written.
bool CZipWriter::VerifyWrittenEnd(const std::string& end)
{
    const QString path = m_path.Display();
    const auto mismatch = [this, &path](const QString& what) {
        return Fail(ErrorRecord{QString(), path,
                                QStringLiteral("read back does not hold what was written (%1)").arg(what)});
    };
    CZipFileInput written(m_path, false);
    if (!written.IsOpen())
        return mismatch(written.ErrorText());
    if (written.Size() != m_written)
        return mismatch(QStringLiteral("its size"));

    QByteArray tail(int(end.size()), Qt::Uninitialized);
    if (!written.ReadAt(m_written - end.size(), tail.data(), end.size())
        || std::memcmp(tail.constData(), end.data(), end.size()) != 0)
        return mismatch(QStringLiteral("its end records"));

    ZipDirectoryEnd found;
    QString problem;
    if (!ReadZipDirectoryEnd(written, tail.constData() + tail.size() - kEndRecordSize,
                             m_written - kEndRecordSize, found, problem))
        return mismatch(problem);
    if (found.entryCount != m_entryCount || found.directorySize != m_central.size()
        || found.directoryOffset + found.directorySize + end.size() != m_written)
        return mismatch(QStringLiteral("its entry count or central directory size"));

    for (quint64 done = 0; done < found.directorySize;) {
        const size_t length = size_t(std::min<quint64>(found.directorySize - done, kBlockSize));
        if (!written.ReadAt(found.directoryOffset + done, &m_block[0], length)
            || std::memcmp(m_block.data(), m_central.data() + done, length) != 0)
            return mismatch(QStringLiteral("its central directory"));
        done += length;
    }
    return true;
}
