// The digests of files as a copy wrote them, so that a checksum list made once the package is
// complete reads again only what was written or changed after the copy: the bulk of a package
// is hashed while its bytes pass through the copy, never read twice.
#pragma once

#include "platform/NativePath.h"

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <tuple>

// A file's state as its copy left it: which file it is, and what moves whenever its content or
// its status changes (the status-change time is the system's own; no program can set it back).
struct WrittenFileState {
    quint64 device = 0;
    quint64 node = 0;
    quint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;

    bool operator==(const WrittenFileState& other) const
    {
        return std::tie(device, node, size, modifiedNanoseconds, changedNanoseconds)
               == std::tie(other.device, other.node, other.size, other.modifiedNanoseconds,
                           other.changedNanoseconds);
    }
};

// The state of the file at `path` now (a link as itself). False when it cannot be looked at,
// and always on Windows, where the copy is the system's own and nothing is recorded.
bool WrittenStateAt(const NativePath& path, WrittenFileState& state);

class CContentDigests {
public:
    // Records the SHA-256 (hexadecimal) of the file that is in the state `written`. Safe to call
    // from several threads.
    void Record(const WrittenFileState& written, const QByteArray& hexDigest);
    // The digest recorded for the file at `path` (a link as itself) while that file is still in
    // the state it was recorded in; empty when nothing is known of it or it changed since. On
    // Windows, where the copy is the system's own, nothing is ever recorded.
    QByteArray Find(const NativePath& path) const;

private:
    struct Recorded {
        WrittenFileState state;
        QByteArray hexDigest;
    };
    mutable std::mutex m_mutex;
    // By device and file number.
    std::map<std::pair<quint64, quint64>, Recorded> m_digests;
};
