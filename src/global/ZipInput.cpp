/*
 * Reads exact byte ranges of an archive file, looping over partial reads.
 */
#include "global/ZipInput.h"

CZipFileInput::CZipFileInput(const NativePath& path, bool followLink)
{
    if (m_file.OpenRead(path, followLink))
        m_size = m_file.Size();
}

bool CZipFileInput::ReadAt(quint64 offset, char* data, size_t length)
{
    // Subtracting from Size() instead of adding to the offset keeps a huge length from wrapping
    // round.
    if (offset > Size() || length > Size() - offset || !m_file.Seek(offset))
        return false;
    size_t done = 0;
    while (done < length) {
        const qint64 count = m_file.Read(data + done, qint64(length - done));
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}
