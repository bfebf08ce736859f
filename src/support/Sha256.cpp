#include "support/Sha256.h"

#include "platform/NativeFile.h"

#include <openssl/evp.h>

namespace {

constexpr qint64 kBlockSize = 1 << 20;

// The algorithm, looked up once: OpenSSL 3 looks it up anew at every start of a digest that
// names it by EVP_sha256(), which costs more than hashing a small file.
const EVP_MD* Sha256Algorithm()
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    // Fetched once per process and kept to its end; a failed fetch leaves null here for good, and
    // each start then falls back to EVP_sha256().
    static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm ? algorithm : EVP_sha256();
#else
    return EVP_sha256();
#endif
}

} // namespace

CSha256::CSha256() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    EVP_DigestInit_ex(m_context.get(), Sha256Algorithm(), nullptr);
}

CSha256::~CSha256() = default;

void CSha256::Add(const char* data, size_t length)
{
    EVP_DigestUpdate(m_context.get(), data, length);
    m_byteCount += length;
}

QByteArray CSha256::HexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context.get(), digest, &length);
    // A finalized context takes no more bytes until it is initialized again. This also zeroes the
    // byte count, so ByteCount() must be read before HexDigest().
    Restart();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

void CSha256::Restart()
{
    EVP_DigestInit_ex(m_context.get(), Sha256Algorithm(), nullptr);
    m_byteCount = 0;
}

FileHashEnd HashOpenFile(CNativeFile& file, QByteArray& hexDigest, const CStopToken& stop,
                         const ProgressReport& progress)
{
    CSha256 hash;
    QByteArray block(int(kBlockSize), Qt::Uninitialized);
    quint64 done = 0;
    for (;;) {
        if (stop.Requested())
            return FileHashEnd::Stopped;
        const qint64 count = file.Read(block.data(), kBlockSize);
        if (count < 0)
            return FileHashEnd::Unreadable;
        if (count == 0)
            break;
        hash.Add(block.constData(), size_t(count));
        done += quint64(count);
        if (progress)
            progress(done);
        // Read fills the block but at the end: a small file is read without asking once more.
        if (count < kBlockSize)
            break;
    }
    hexDigest = hash.HexDigest();
    return FileHashEnd::Hashed;
}

FileHashEnd HashFile(const NativePath& path, QByteArray& hexDigest, const CStopToken& stop,
                     const ProgressReport& progress)
{
    CNativeFile file;
    if (!file.OpenRead(path))
        return FileHashEnd::Unreadable;
    return HashOpenFile(file, hexDigest, stop, progress);
}
