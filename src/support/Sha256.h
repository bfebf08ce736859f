// SHA-256 digests through OpenSSL's libcrypto, which uses the processor's SHA instructions
// where it has them: a checksum list is only worth having when it costs little to make.
#pragma once

#include "platform/NativePath.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QByteArray>

#include <memory>

class CNativeFile;
struct evp_md_ctx_st;

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // Adds `length` bytes to the digest.
    void Add(const char* data, size_t length);
    // The digest of everything added, as 64 lower-case hexadecimal digits; the next Add
    // starts a new digest.
    QByteArray HexDigest();
    // Forgets what was added: a new digest starts.
    void Restart();
    // The bytes added since the digest started.
    quint64 ByteCount() const { return m_byteCount; }

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> m_context;
    quint64 m_byteCount = 0;
};

// How hashing a file ended.
enum class FileHashEnd { Hashed, Unreadable, Stopped };

// The SHA-256 of the regular file at `path` in `hexDigest`, read in blocks once. `progress`
// hears the file's bytes read so far, `stop` is asked per block. `hexDigest` is meaningful
// only for Hashed.
FileHashEnd HashFile(const NativePath& path, QByteArray& hexDigest, const CStopToken& stop,
                     const ProgressReport& progress);
// HashFile of a file already open for reading, from its current position to its end.
FileHashEnd HashOpenFile(CNativeFile& file, QByteArray& hexDigest, const CStopToken& stop,
                         const ProgressReport& progress);
// HashFile for the file at `relativePath` ('/'-separated bytes, as the folder walk names it)
// below the folder `root`. On POSIX each folder on the way is opened relative to the one above
// it (links followed, as the walk takes them), so a path longer than the system's path limit
// is hashed as any other. Unreadable leaves the system's reason in errno.
FileHashEnd HashFileBelow(const NativePath& root, const QByteArray& relativePath,
                          QByteArray& hexDigest, const CStopToken& stop,
                          const ProgressReport& progress);
