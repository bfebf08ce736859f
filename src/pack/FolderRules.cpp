#include "pack/FolderRules.h"

#include "global/PackageArchive.h"
#include "platform/MountPoints.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <QDir>

#include <filesystem>
#include <system_error>

bool IsFullFolderPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    return ToFsPath(path).is_absolute();
}

namespace {

// `path` made absolute against the current folder and cleaned, with the native separator.
QString CleanAbsolutePath(const QString& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(ToFsPath(path), error);
    return QDir::toNativeSeparators(QDir::cleanPath(error ? path : FromFsPath(absolute)));
}

// `path` (absolute and clean) with its existing part replaced by the real location it reaches
// through links; the missing rest is appended as written.
QString ResolvedPath(const QString& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(ToFsPath(path), error);
    return error ? path : QDir::toNativeSeparators(QDir::cleanPath(FromFsPath(resolved)));
}

bool Overlap(const QString& a, const QString& b)
{
    return IsSameOrInside(a, b) || IsSameOrInside(b, a);
}

// True when `folder`, as written or with its links resolved, is a file-system root; with
// `mountsCount`, also when it is the root of a mounted file system.
bool IsRootFolder(const QString& folder, bool mountsCount)
{
    const QString written = CleanAbsolutePath(folder);
    const QString real = ResolvedPath(written);
    return IsFileSystemRoot(written) || IsFileSystemRoot(real)
           || (mountsCount && IsMountedFileSystemRoot(real));
}

} // namespace

unsigned FolderRefusal(const QString& sourceFolder, const QString& packageFolder,
                       const QString& globalLocation)
{
    if (sourceFolder.isEmpty())
        return IDS_SELECT_SOURCE_FIRST;
    if (!PathExists(sourceFolder))
        return IDS_SELECT_VALID_SOURCE;
    if (packageFolder.isEmpty())
        return IDS_SELECT_PACKAGE;
    if (!IsFullFolderPath(packageFolder))
        return IDS_PACKAGE_PATH_INVALID;

    // Emptying the package folder deletes everything in it, and a failed run deletes the
    // folder itself: neither may reach a whole volume or the data being packed. A Global
    // location is never emptied nor deleted, so a mounted volume (a USB stick) may be one.
    if (IsRootFolder(packageFolder, true)
        || (!globalLocation.isEmpty() && IsRootFolder(globalLocation, false)))
        return IDS_PACKAGE_IS_ROOT;
    const QString package = CleanAbsolutePath(packageFolder);
    const QString source = CleanAbsolutePath(sourceFolder);
    if (Overlap(package, source) || Overlap(ResolvedPath(package), ResolvedPath(source)))
        return IDS_PACKAGE_OVERLAPS_SOURCE;
    // The archive must not land in the source either (a source named "Archive" right in the
    // location): it would change the data being packed, and the next archive would hold it.
    const QString archiveFolder =
        globalLocation.isEmpty() ? QString() : PlanPackageArchive(sourceFolder, packageFolder).archiveFolder;
    if (!archiveFolder.isEmpty()) {
        const QString archive = CleanAbsolutePath(archiveFolder);
        if (IsSameOrInside(archive, source)
            || IsSameOrInside(ResolvedPath(archive), ResolvedPath(source)))
            return IDS_PACKAGE_OVERLAPS_SOURCE;
    }
    return 0;
}
