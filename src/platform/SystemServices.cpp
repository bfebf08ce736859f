#include "platform/SystemServices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUuid>

QString LocalAppDataFolder()
{
    // GenericDataLocation is Local AppData on Windows and honours $XDG_DATA_HOME elsewhere.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
}

namespace {

// The storage of the nearest existing folder at or above `path`: the package folder exists
// by the time the space is checked, but a caller may ask before.
QStorageInfo StorageOf(const QString& path)
{
    QFileInfo info(path);
    while (!info.exists() && !info.isRoot() && !info.path().isEmpty() && info.path() != path) {
        const QString parent = info.path();
        if (parent == info.filePath())
            break;
        info = QFileInfo(parent);
    }
    return QStorageInfo(info.filePath());
}

} // namespace

bool QueryAvailableBytes(const QString& disk, quint64& availableBytes)
{
    if (disk.isEmpty())
        return false;
    const QStorageInfo storage = StorageOf(disk);
    if (!storage.isValid() || !storage.isReady())
        return false;
    availableBytes = static_cast<quint64>(storage.bytesAvailable());
    return true;
}

bool QueryUsedBytes(const QString& root, quint64& usedBytes)
{
    const QStorageInfo storage(root);
    if (!storage.isValid() || !storage.isReady())
        return false;
    usedBytes = static_cast<quint64>(storage.bytesTotal() - storage.bytesFree());
    return true;
}

QString CreateGuidText()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return QString();
    return uuid.toString(QUuid::WithoutBraces).toLower();
}
