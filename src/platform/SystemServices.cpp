#include "platform/SystemServices.h"

#include "platform/NativePath.h"
#include "platform/SystemServicesCalls.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <filesystem>
#include <system_error>

QString LocalAppDataFolder()
{
    // GenericDataLocation is Local AppData on Windows and honours $XDG_DATA_HOME elsewhere.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
}

namespace {

// The nearest existing folder at or above `path`: the package folder exists by the time the
// space is checked, but a caller may ask before.
NativePath ExistingFolderOf(const NativePath& path)
{
    NativePath folder = path;
    std::error_code error;
    while (!folder.IsEmpty() && !std::filesystem::is_directory(folder.Fs(), error)) {
        const NativePath parent = folder.Parent();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

bool SpaceOf(const NativePath& folder, quint64& available, quint64& used)
{
    return !folder.IsEmpty() && system_services::QuerySpace(folder, available, used);
}

} // namespace

bool QueryAvailableBytes(const QString& disk, quint64& availableBytes)
{
    quint64 used = 0;
    return !disk.isEmpty() && SpaceOf(ExistingFolderOf(disk), availableBytes, used);
}

bool QueryUsedBytes(const QString& root, quint64& usedBytes)
{
    quint64 available = 0;
    return SpaceOf(root, available, usedBytes);
}

QString CreateGuidText()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return QString();
    return uuid.toString(QUuid::WithoutBraces).toLower();
}
