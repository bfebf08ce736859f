#include "platform/FileIdentity.h"

#include <windows.h>

FileIdentity IdentityOf(const NativePath& path)
{
    FileIdentity identity;
    // Only attributes are read, and every kind of sharing is allowed, so the run's own lock of
    // the folder does not stand in the way.
    HANDLE handle = CreateFileW(path.Wide().c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information)) {
        identity.device = information.dwVolumeSerialNumber;
        identity.node = (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        identity.known = true;
    }
    CloseHandle(handle);
    return identity;
}
