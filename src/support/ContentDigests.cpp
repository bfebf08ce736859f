/*
 * Keeps one digest per device and file number, with the file state it belongs to; a later record
 * for the same pair replaces the earlier.
 */
#include "support/ContentDigests.h"

#ifndef Q_OS_WIN
#include "support/PosixFileTree.h"

#include <sys/stat.h>
#endif

void CContentDigests::Record(const WrittenFileState& written, const QByteArray& hexDigest)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_digests[{written.device, written.node}] = Recorded{written, hexDigest};
}

QByteArray CContentDigests::Find(const NativePath& path) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return QByteArray();
#else
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return QByteArray();
    const WrittenFileState state = posix_tree::WrittenStateOf(info);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_digests.find({state.device, state.node});
    // A file rewritten in place keeps its number, so size and both times must match too.
    if (found == m_digests.end() || !(found->second.state == state))
        return QByteArray();
    return found->second.hexDigest;
#endif
}
