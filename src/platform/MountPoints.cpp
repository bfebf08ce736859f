#include "platform/MountPoints.h"

#include "platform/NativeFile.h"
#include "platform/PathRules.h"

#include <QDir>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#else
#include <sys/stat.h>
#endif

namespace {

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, line feed and backslash in a mount point as a backslash and
// three octal digits.
QByteArray UnescapeMountField(const QByteArray& field)
{
    QByteArray plain;
    plain.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && IsOctalDigit(field.at(i + 1))
            && IsOctalDigit(field.at(i + 2)) && IsOctalDigit(field.at(i + 3))) {
            plain.append(char((field.at(i + 1) - '0') * 64 + (field.at(i + 2) - '0') * 8
                              + (field.at(i + 3) - '0')));
            i += 3;
        } else {
            plain.append(field.at(i));
        }
    }
    return plain;
}

} // namespace

QStringList MountPointsOfMountInfo(const QByteArray& mountInfo)
{
    QStringList mountPoints;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // mount id, parent id, major:minor, root, mount point, ...
        if (fields.size() < 5 || fields.at(4).isEmpty())
            continue;
        mountPoints.append(QDir::cleanPath(PathFromNativeBytes(UnescapeMountField(fields.at(4)))));
    }
    return mountPoints;
}

bool IsMountRoot(const QString& folder, const MountFacts& facts)
{
    if (!facts.folderKnown)
        return false;
    if (facts.parentKnown && facts.parentDevice != facts.folderDevice)
        return true;
    return facts.mountPoints.contains(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

#ifndef Q_OS_WIN

namespace {

MountFacts ReadMountFacts(const QString& folder)
{
    MountFacts facts;
    const NativePath path(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return facts;
    facts.folderKnown = true;
    facts.folderDevice = quint64(status.st_dev);
    if (::stat(path.Parent().c_str(), &status) == 0) {
        facts.parentKnown = true;
        facts.parentDevice = quint64(status.st_dev);
    }
    // Without a mount table (no /proc) the devices alone decide; a bind mount of a folder of
    // the same file system then goes unseen.
    CNativeFile mountInfo;
    if (!mountInfo.OpenRead(QStringLiteral("/proc/self/mountinfo")))
        return facts;
    // The kernel makes the text as it is read and tells no size: read until it ends.
    QByteArray text;
    for (qint64 count = 1; count > 0;) {
        const int at = text.size();
        text.resize(at + 64 * 1024);
        count = mountInfo.Read(text.data() + at, 64 * 1024);
        text.truncate(at + int(qMax<qint64>(count, 0)));
    }
    facts.mountPoints = MountPointsOfMountInfo(text);
    return facts;
}

} // namespace

bool IsMountedFileSystemRoot(const QString& folder)
{
    return IsMountRoot(folder, ReadMountFacts(folder));
}

#else

bool IsMountedFileSystemRoot(const QString& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(NativePath(folder).Fs(), error))
        return false;
    QString withSeparator = QDir::toNativeSeparators(folder);
    if (!withSeparator.endsWith(QLatin1Char('\\')))
        withSeparator += QLatin1Char('\\');
    const std::wstring path = withSeparator.toStdWString();
    std::vector<wchar_t> volume(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), volume.data(), DWORD(volume.size())))
        return false;
    return QString::fromWCharArray(volume.data()).compare(withSeparator, Qt::CaseInsensitive) == 0;
}

#endif
