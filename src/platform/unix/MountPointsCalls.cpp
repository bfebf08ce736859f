#include "platform/MountPoints.h"

#include "platform/NativeFile.h"

#include <sys/stat.h>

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
