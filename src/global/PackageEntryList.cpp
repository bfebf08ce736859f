#include "global/PackageEntryList.h"

#include <QDataStream>

namespace {

// Each record: kind, depth, link flag, size, time, mode, then the path with its length.
constexpr quint8 kFolder = 0;
constexpr quint8 kFile = 1;

} // namespace

bool CPackageEntryList::Open()
{
    m_files = 0;
    m_bytes = 0;
    m_readFailed = false;
    return m_file.open();
}

bool CPackageEntryList::Append(const TreeEntry& entry)
{
    QDataStream out(&m_file);
    out << (entry.kind == TreeEntry::Kind::Folder ? kFolder : kFile) << qint32(entry.depth)
        << entry.throughLink << entry.size << entry.modifiedSeconds << entry.mode << entry.relativePath;
    if (out.status() != QDataStream::Ok)
        return false;
    if (entry.kind == TreeEntry::Kind::File) {
        ++m_files;
        m_bytes += entry.size;
    }
    return true;
}

bool CPackageEntryList::Rewind()
{
    m_readFailed = !m_file.flush() || !m_file.seek(0);
    return !m_readFailed;
}

bool CPackageEntryList::Next(ListedEntry& entry)
{
    if (m_readFailed || m_file.atEnd())
        return false;
    QDataStream in(&m_file);
    quint8 kind = kFile;
    qint32 depth = 1;
    in >> kind >> depth >> entry.throughLink >> entry.size >> entry.modifiedSeconds >> entry.mode
        >> entry.relativePath;
    if (in.status() != QDataStream::Ok || depth < 1) {
        m_readFailed = true;
        return false;
    }
    entry.kind = kind == kFolder ? TreeEntry::Kind::Folder : TreeEntry::Kind::File;
    entry.depth = depth;
    return true;
}
