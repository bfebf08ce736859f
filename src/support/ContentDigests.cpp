/*
 * Keeps digests by device and file number, and gives one back only while the file's whole state is
 * as recorded.
 */
#include "support/ContentDigests.h"

void CContentDigests::Record(const WrittenFileState& written, const QByteArray& hexDigest)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_digests[{written.device, written.node}] = Recorded{written, hexDigest};
}

QByteArray CContentDigests::Find(const NativePath& path) const
{
    WrittenFileState state;
    // The file is looked at before the lock is taken, so a slow disk does not hold up other
    // threads.
    if (!WrittenStateAt(path, state))
        return QByteArray();
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_digests.find({state.device, state.node});
    if (found == m_digests.end() || !(found->second.state == state))
        return QByteArray();
    return found->second.hexDigest;
}
