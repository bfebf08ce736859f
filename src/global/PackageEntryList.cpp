#include "global/PackageEntryList.h"

#include <cstring>

namespace {

// Beyond this the list moves from memory to its file: a data set of tens of thousands of files
// would otherwise hold megabytes for the whole run. Ten thousand entries fit.
constexpr int kMemoryLimit = 256 << 10;
// Once in its file, the list is written and read in blocks of this size.
constexpr int kFileBlock = 64 << 10;

// A record: flags, depth and name length, the name, then a folder's time and mode or a file's
// size and identity (device and number, both 0 when not known), all little-endian.
constexpr quint8 kFolderFlag = 1;
constexpr quint8 kLinkFlag = 2;
constexpr int kHeaderSize = 1 + 2 + 2;

void PutNumber(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint64 TakeNumber(const char* in, int bytes)
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(in[i]);
    return value;
}

} // namespace

CPackageEntryList::CPackageEntryList() = default;

bool CPackageEntryList::Append(const TreeEntry& entry)
{
    const bool folder = entry.kind == TreeEntry::Kind::Folder;
    if (m_writeFailed || entry.depth < 1 || entry.depth > 0xFFFF || entry.name.size() > 0xFFFF)
        return false;
    QByteArray record;
    record.reserve(kHeaderSize + entry.name.size() + 24);
    record.append(char((folder ? kFolderFlag : 0) | (entry.throughLink ? kLinkFlag : 0)));
    PutNumber(record, quint64(entry.depth), 2);
    PutNumber(record, quint64(entry.name.size()), 2);
    record.append(entry.name);
    if (folder) {
        PutNumber(record, quint64(entry.modifiedSeconds), 8);
        PutNumber(record, entry.mode, 4);
    } else {
        PutNumber(record, entry.size, 8);
        PutNumber(record, entry.identity.known ? entry.identity.device : 0, 8);
        PutNumber(record, entry.identity.known ? entry.identity.node : 0, 8);
    }
    if (!m_file.IsOpen() && m_records.size() + record.size() > kMemoryLimit && !MoveToFile())
        return false;
    m_records += record;
    if (m_file.IsOpen() && m_records.size() >= kFileBlock && !FlushToFile())
        return false;
    if (!folder) {
        ++m_files;
        m_bytes += entry.size;
    }
    return true;
}

bool CPackageEntryList::MoveToFile()
{
    if (!m_file.CreateTemporary()) {
        m_writeFailed = true;
        return false;
    }
    return FlushToFile();
}

bool CPackageEntryList::FlushToFile()
{
    if (!m_file.Write(m_records.constData(), m_records.size())) {
        m_writeFailed = true;
        return false;
    }
    m_records.clear();
    return true;
}

bool CPackageEntryList::Rewind()
{
    m_folders.clear();
    m_readAt = 0;
    if (!m_file.IsOpen()) {
        m_reading = m_records;
        m_readFailed = m_writeFailed;
        return !m_readFailed;
    }
    m_reading.clear();
    m_readFailed = m_writeFailed || !FlushToFile() || !m_file.Seek(0);
    return !m_readFailed;
}

bool CPackageEntryList::ReadMore()
{
    if (!m_file.IsOpen())
        return false;
    // The rest of the block at hand goes first, then the next block of the file.
    QByteArray block = m_reading.mid(m_readAt);
    const int kept = block.size();
    block.resize(kept + kFileBlock);
    const qint64 count = m_file.Read(block.data() + kept, kFileBlock);
    if (count < 0)
        m_readFailed = true;
    if (count <= 0)
        return false;
    block.truncate(kept + int(count));
    m_reading = block;
    m_readAt = 0;
    return true;
}

bool CPackageEntryList::ReadExactly(char* to, int length)
{
    while (m_reading.size() - m_readAt < length) {
        if (!ReadMore())
            return false;
    }
    std::memcpy(to, m_reading.constData() + m_readAt, size_t(length));
    m_readAt += length;
    return true;
}

bool CPackageEntryList::Next(ListedEntry& entry)
{
    if (m_readFailed || (m_readAt == m_reading.size() && !ReadMore()))
        return false;
    char header[kHeaderSize];
    if (!ReadExactly(header, kHeaderSize)) {
        m_readFailed = true;
        return false;
    }
    const quint8 flags = quint8(header[0]);
    const int depth = int(TakeNumber(header + 1, 2));
    const int nameSize = int(TakeNumber(header + 3, 2));
    QByteArray name(nameSize, Qt::Uninitialized);
    char tail[24];
    const bool folder = flags & kFolderFlag;
    const int tailSize = folder ? 12 : 24;
    // The folders before an entry are its path: one deeper than them at most.
    if (depth < 1 || size_t(depth) > m_folders.size() + 1
        || !ReadExactly(name.data(), nameSize)
        || !ReadExactly(tail, tailSize)) {
        m_readFailed = true;
        return false;
    }
    m_folders.resize(size_t(depth - 1));
    entry.relativePath.clear();
    for (const QByteArray& folderName : m_folders)
        entry.relativePath += folderName + '/';
    entry.relativePath += name;
    entry.kind = folder ? TreeEntry::Kind::Folder : TreeEntry::Kind::File;
    entry.depth = depth;
    entry.throughLink = flags & kLinkFlag;
    if (folder) {
        entry.size = 0;
        entry.identity = FileIdentity();
        entry.modifiedSeconds = qint64(TakeNumber(tail, 8));
        entry.mode = quint32(TakeNumber(tail + 8, 4));
        m_folders.push_back(name);
    } else {
        entry.size = TakeNumber(tail, 8);
        entry.identity.device = TakeNumber(tail + 8, 8);
        entry.identity.node = TakeNumber(tail + 16, 8);
        entry.identity.known = entry.identity.device != 0 || entry.identity.node != 0;
        entry.modifiedSeconds = 0;
        entry.mode = 0;
    }
    return true;
}
