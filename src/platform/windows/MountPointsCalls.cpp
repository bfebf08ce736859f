/*
 * Tells whether a folder is itself the root of a mounted volume, by asking Windows for the mount
 * point that holds it and comparing the two paths.
 */
#include "platform/MountPoints.h"

#include "platform/NativePath.h"

#include <QDir>

#include <filesystem>
#include <system_error>
#include <vector>

#include <windows.h>

bool IsMountedFileSystemRoot(const QString& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(NativePath(folder).Fs(), error))
        return false;
    // GetVolumePathNameW gives the mount point with a backslash at its end, so the folder needs
    // one too or the comparison would fail.
    QString withSeparator = QDir::toNativeSeparators(folder);
    if (!withSeparator.endsWith(QLatin1Char('\\')))
        withSeparator += QLatin1Char('\\');
    const std::wstring path = withSeparator.toStdWString();
    std::vector<wchar_t> volume(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), volume.data(), DWORD(volume.size())))
        return false;
    return QString::fromWCharArray(volume.data()).compare(withSeparator, Qt::CaseInsensitive) == 0;
}
