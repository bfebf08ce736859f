#include "platform/SystemServices.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/statvfs.h>
#endif

QString LocalAppDataFolder()
{
    // GenericDataLocation is Local AppData on Windows and honours $XDG_DATA_HOME elsewhere.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
}

QString LocalStateFolder()
{
#ifdef Q_OS_WIN
    return LocalAppDataFolder();
#else
    // Qt names no such location before 6.7; the rule is the XDG base directory one.
    // A relative value is ignored, as the XDG rule says.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (configured.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(configured);
    const QString home = qEnvironmentVariable("HOME");
    return home.startsWith(QLatin1Char('/'))
               ? QDir::cleanPath(home + QStringLiteral("/.local/state"))
               : QString();
#endif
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

// Bytes available to the user and in use on the file system that holds `folder`.
bool QuerySpace(const NativePath& folder, quint64& available, quint64& used)
{
    if (folder.IsEmpty())
        return false;
#ifdef Q_OS_WIN
    ULARGE_INTEGER free{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (!GetDiskFreeSpaceExW(folder.Wide().c_str(), &free, &total, &totalFree))
        return false;
    available = free.QuadPart;
    used = total.QuadPart - totalFree.QuadPart;
#else
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0)
        return false;
    available = quint64(space.f_bavail) * space.f_frsize;
    used = quint64(space.f_blocks - space.f_bfree) * space.f_frsize;
#endif
    return true;
}

} // namespace

bool QueryAvailableBytes(const QString& disk, quint64& availableBytes)
{
    quint64 used = 0;
    return !disk.isEmpty() && QuerySpace(ExistingFolderOf(disk), availableBytes, used);
}

bool QueryUsedBytes(const QString& root, quint64& usedBytes)
{
    quint64 available = 0;
    return QuerySpace(root, available, usedBytes);
}

QString CreateGuidText()
{
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull())
        return QString();
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

void IgnoreFileSizeLimitSignal()
{
#ifndef Q_OS_WIN
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
