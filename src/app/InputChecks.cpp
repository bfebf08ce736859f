// The gate of both prepare commands: both folders given, the source there, and a package
// folder that exists and is empty, made or emptied with the user's double consent. A package
// folder that would take the volume or the source data with it is refused before anything on
// disk changes.
#include "app/InputChecks.h"

#include "app/FerroloDlg.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <thread>

FolderCreation FolderCreationOutcomeOf(const std::error_code& error)
{
    if (!error)
        return FolderCreation::Created;
#ifdef _WIN32
    // The Windows codes of the shell's folder creation, as the file API reports them.
    if (error.category() == std::system_category()) {
        switch (error.value()) {
        case 3:  // ERROR_PATH_NOT_FOUND
            return FolderCreation::PathNotFound;
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return FolderCreation::AlreadyExists;
        case 123:  // ERROR_INVALID_NAME
        case 161:  // ERROR_BAD_PATHNAME
        case 206:  // ERROR_FILENAME_EXCED_RANGE
            return FolderCreation::InvalidPath;
        default:
            break;
        }
    }
#endif
    if (error == std::errc::file_exists)
        return FolderCreation::AlreadyExists;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return FolderCreation::PathNotFound;
    if (error == std::errc::filename_too_long || error == std::errc::invalid_argument
        || error == std::errc::illegal_byte_sequence)
        return FolderCreation::InvalidPath;
    return FolderCreation::Failed;
}

bool IsFullFolderPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    return ToFsPath(path).is_absolute();
}

FolderCreation CreateFolderWithParents(const QString& path)
{
    if (!IsFullFolderPath(path))
        return FolderCreation::InvalidPath;
    const std::filesystem::path target = ToFsPath(path);
    std::error_code error;
    // Whatever stands at the path is the caller's to judge; creating over it would only tell
    // "not a directory" for a file, which reads like a missing parent.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return FolderCreation::AlreadyExists;
    error.clear();
    std::filesystem::create_directories(target, error);
    return FolderCreationOutcomeOf(error);
}

namespace {

// `path` made absolute against the current folder and cleaned, with the native separator.
QString CleanAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// `path` (absolute and clean) with its existing part replaced by the real location it reaches
// through links; the missing rest is appended as written.
QString ResolvedPath(const QString& path)
{
    QString existing = QDir::fromNativeSeparators(path);
    QStringList missing;
    for (;;) {
        const QFileInfo info(existing);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString resolved = canonical;
            for (const QString& name : missing)
                resolved = resolved + QLatin1Char('/') + name;
            return QDir::toNativeSeparators(QDir::cleanPath(resolved));
        }
        const QString parent = info.path();
        if (parent == existing || parent.isEmpty() || parent == QLatin1String("."))
            return path;
        missing.prepend(info.fileName());
        existing = parent;
    }
}

bool Overlap(const QString& a, const QString& b)
{
    return IsSameOrInside(a, b) || IsSameOrInside(b, a);
}

} // namespace

unsigned FolderRefusal(const QString& sourceFolder, const QString& packageFolder)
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
    // folder itself: neither may reach a whole volume or the data being packed.
    const QString package = CleanAbsolutePath(packageFolder);
    const QString source = CleanAbsolutePath(sourceFolder);
    const QString realPackage = ResolvedPath(package);
    const QString realSource = ResolvedPath(source);
    if (IsFileSystemRoot(package) || IsFileSystemRoot(realPackage))
        return IDS_PACKAGE_IS_ROOT;
    if (Overlap(package, source) || Overlap(realPackage, realSource))
        return IDS_PACKAGE_OVERLAPS_SOURCE;
    return 0;
}

bool CFerroloDlg::CheckInputs()
{
    if (const unsigned refusal = FolderRefusal(m_strSourceFolder, m_strPackageFolder)) {
        ShowError(LoadResourceString(refusal));
        return false;
    }

    switch (CreateFolderWithParents(m_strPackageFolder)) {
    case FolderCreation::Created:
        return true;
    case FolderCreation::AlreadyExists:
        break;
    case FolderCreation::PathNotFound:
        ShowError(LoadResourceString(IDS_PACKAGE_PATH_NOT_FOUND));
        return false;
    case FolderCreation::InvalidPath:
        ShowError(LoadResourceString(IDS_PACKAGE_PATH_INVALID));
        return false;
    case FolderCreation::Failed:
        ShowError(LoadResourceString(IDS_CREATE_PACKAGE_FAILED));
        return false;
    }

    // Something of that name exists. A file in its place cannot be measured and ends the
    // check without a word; an empty folder (or one holding only empty entries) is used as
    // it is.
    quint64 size = 0;
    if (!MeasureFolder(m_strPackageFolder, true, true, &size))
        return false;
    if (size == 0)
        return true;

    if (MessageBox(LoadResourceString(IDS_PACKAGE_NOT_EMPTY), kCaptionWarning,
                   MessageIcon::Warning, MessageButtons::YesNo) != MessageAnswer::Yes)
        return false;
    if (MessageBox(LoadResourceString(IDS_CONFIRM_DELETE), kCaptionWarning, MessageIcon::Warning,
                   MessageButtons::YesNo) != MessageAnswer::Yes)
        return false;
    if (!DeleteFolderTree(m_strPackageFolder)) {
        ShowError(LoadResourceString(IDS_DELETE_PACKAGE_FAILED));
        return false;
    }
    // Give the file system a moment to let go of the removed folder before it is made again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (CreateFolderWithParents(m_strPackageFolder) != FolderCreation::Created) {
        ShowError(LoadResourceString(IDS_CREATE_PACKAGE_FAILED));
        return false;
    }
    return true;
}
