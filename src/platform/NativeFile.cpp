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
