/*
 * Packs walked folders and files into byte records and reads them back in the same order. A record
 * holds just the entry's own name and depth; Next rebuilds the full path from a stack of folder
 * names, so records make sense only when read in sequence from the first. Rewind starts a pass by
 * resetting that stack along with the read position.
 */
#include "global/PackageEntryList.h"

namespace {

// A record: flags, depth and name length, the name, then a folder's time and mode or a file's
// size and identity (device and number, both 0 when not known), all little-endian.
constexpr quint8 kFolderFlag = 1;
constexpr quint8 kLinkFlag = 2;
constexpr int kHeaderSize = 1 + 2 + 2;

} // namespace

CPackageEntryList::CPackageEntryList() = default;

bool CPackageEntryList::Append(const TreeEntry& entry)
{
    const bool folder = entry.kind == TreeEntry::Kind::Folder;
    // Both numbers get two bytes: a longer name would have its length cut, and reading would lose
    // its place in the records.
    if (entry.depth < 1 || entry.depth > 0xFFFF || entry.name.size() > 0xFFFF)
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
    if (!m_records.Append(record))
        return false;
    // Counted after the record is stored, so a refused entry leaves the totals unchanged.
    if (!folder) {
        ++m_files;
        m_bytes += entry.size;
    }
    return true;
}

bool CPackageEntryList::Rewind()
{
    m_folders.clear();
    m_malformed = false;
    return m_records.Rewind();
}

bool CPackageEntryList::Next(ListedEntry& entry)
{
    if (m_malformed || m_records.AtEnd())
        return false;
    char header[kHeaderSize];
    if (!m_records.Read(header, kHeaderSize))
        return false;
    const quint8 flags = quint8(header[0]);
    const int depth = int(TakeNumber(header + 1, 2));
    const int nameSize = int(TakeNumber(header + 3, 2));
    QByteArray name(nameSize, Qt::Uninitialized);
    char tail[24];
    const bool folder = flags & kFolderFlag;
    const int tailSize = folder ? 12 : 24;
    // The folders before an entry are its path: one deeper than them at most.
    if (depth < 1 || size_t(depth) > m_folders.size() + 1) {
        m_malformed = true;
        return false;
    }
    if (!m_records.Read(name.data(), nameSize) || !m_records.Read(tail, tailSize))
        return false;
    // Drops the folders the walk has left: with a and b on the stack, a file c at depth 2 keeps a
    // and becomes a/c. The check above ensures this never grows the stack, which would put empty
    // names into the path.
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
        // Pushed once its own path is built, so it is a parent only to later entries.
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
