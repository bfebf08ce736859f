#include "support/SpooledBytes.h"

#include <cstring>

namespace {

// Beyond this the records move from memory to their file: a data set of tens of thousands of
// files would otherwise hold megabytes for the whole run. Ten thousand entries fit.
constexpr int kMemoryLimit = 256 << 10;
// Once in the file, the records are written and read in blocks of this size.
constexpr int kFileBlock = 64 << 10;

} // namespace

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

bool CSpooledBytes::Append(const QByteArray& bytes)
{
    if (m_writeFailed)
        return false;
    if (!m_file.IsOpen() && m_memory.size() + bytes.size() > kMemoryLimit && !MoveToFile())
        return false;
    m_memory += bytes;
    return !m_file.IsOpen() || m_memory.size() < kFileBlock || FlushToFile();
}

bool CSpooledBytes::MoveToFile()
{
    if (!m_file.CreateTemporary()) {
        m_writeFailed = true;
        return false;
    }
    return FlushToFile();
}

bool CSpooledBytes::FlushToFile()
{
    if (!m_file.Write(m_memory.constData(), m_memory.size())) {
        m_writeFailed = true;
        return false;
    }
    m_memory.clear();
    return true;
}

bool CSpooledBytes::Rewind()
{
    m_readAt = 0;
    if (!m_file.IsOpen()) {
        m_reading = m_memory;
        m_readFailed = m_writeFailed;
        return !m_readFailed;
    }
    m_reading.clear();
    m_readFailed = m_writeFailed || !FlushToFile() || !m_file.Seek(0);
    return !m_readFailed;
}

bool CSpooledBytes::ReadMore()
{
    if (!m_file.IsOpen() || m_readFailed)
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

bool CSpooledBytes::Read(char* to, int length)
{
    while (m_reading.size() - m_readAt < length) {
        // Records are read as they were written: one that breaks off cannot be read back.
        if (!ReadMore()) {
            m_readFailed = true;
            return false;
        }
    }
    std::memcpy(to, m_reading.constData() + m_readAt, size_t(length));
    m_readAt += length;
    return true;
}

bool CSpooledBytes::AtEnd()
{
    return m_readFailed || (m_readAt == m_reading.size() && !ReadMore());
}
