/*
 * Builds whole transfers from ReadOnce and WriteOnce, which may move fewer bytes than asked, and
 * keeps the system's reason when one fails.
 */
#include "platform/NativeFile.h"

CNativeFile::~CNativeFile()
{
    Close();
}

bool CNativeFile::Failed()
{
    // The system's own words for its last error number (errno, GetLastError on Windows).
    m_error = qt_error_string(-1);
    return false;
}

qint64 CNativeFile::Read(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 count = ReadOnce(data + done, size - done);
        // A failure after some good reads still gives -1: the bytes already in `data` go
        // uncounted.
        if (count < 0) {
            Failed();
            return -1;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

bool CNativeFile::Write(const char* data, qint64 size)
{
    return WriteAll(data, size, -1);
}

bool CNativeFile::WriteAll(const char* data, qint64 size, qint64 at)
{
    qint64 done = 0;
    while (done < size) {
        // A negative `at` is passed on unchanged; otherwise it advances with `done`: at 100, after
        // 40 bytes, the rest goes to 140.
        const qint64 count = WriteOnce(data + done, size - done, at < 0 ? at : at + done);
        if (count <= 0)
            return Failed();
        done += count;
    }
    return true;
}

bool FlushFile(const NativePath& path, QString* reason)
{
    CNativeFile file;
    if (!file.OpenExisting(path) || !file.Flush()) {
        if (reason)
            *reason = file.ErrorText();
        return false;
    }
    return true;
}
