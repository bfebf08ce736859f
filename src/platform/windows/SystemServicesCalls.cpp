/*
 * Gives the Windows answers on where local state is kept and how much space a volume has.
 */
#include "platform/SystemServices.h"
#include "platform/SystemServicesCalls.h"

#include <windows.h>

QString LocalStateFolder()
{
    return LocalAppDataFolder();
}

void IgnoreFileSizeLimitSignal()
{
    // Windows has no such limit.
}

namespace system_services {

bool QuerySpace(const NativePath& folder, quint64& available, quint64& used)
{
    ULARGE_INTEGER free{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (!GetDiskFreeSpaceExW(folder.Wide().c_str(), &free, &total, &totalFree))
        return false;
    // What this user may still take; under a quota it can be less than `totalFree`, the free space
    // of the whole volume.
    available = free.QuadPart;
    used = total.QuadPart - totalFree.QuadPart;
    return true;
}

} // namespace system_services
