/*
 * Decides from facts already gathered whether a folder is a mount root, and turns mountinfo text
 * into the mount points those facts carry. Each mount point is unescaped as bytes, decoded to path
 * text and cleaned as the folder is before the two are compared.
 */
#include "platform/MountPoints.h"

#include "platform/NativePath.h"
#include "platform/PathRules.h"

#include <QDir>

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
        // The digits weigh 64, 8 and 1: "\040" gives 0 + 32 + 0 = 32, a space. A backslash without
        // three octal digits after it stays as it is.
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
    // A bind mount within one file system shares its parent's device, so equal devices do not
    // settle it.
    return facts.mountPoints.contains(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}
