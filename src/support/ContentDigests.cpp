#include "support/ContentDigests.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>

WrittenFileState WrittenStateOf(const struct stat& info)
{
    const auto nanoseconds = [](const struct timespec& time) {
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {quint64(info.st_dev), quint64(info.st_ino), quint64(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}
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
    const WrittenFileState state = WrittenStateOf(info);
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_digests.find({state.device, state.node});
    if (found == m_digests.end() || !(found->second.state == state))
        return QByteArray();
    return found->second.hexDigest;
#endif
}
