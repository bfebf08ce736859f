// Whether a folder is the root of a mounted file system: a USB stick, a data volume, a bind
// mount, or on Windows a volume mounted on a folder. Such a folder is treated like "/": emptying
// it or deleting it would take a whole volume. The rule is pure and fed with what was read
// from the system, so tests can give it any devices and mount table.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the system tells about a folder on POSIX.
struct MountFacts {
    bool folderKnown = false;  // the folder could be looked at (it exists)
    quint64 folderDevice = 0;
    bool parentKnown = false;  // its parent folder could be looked at
    quint64 parentDevice = 0;
    QStringList mountPoints;   // every mount point of the system, as absolute paths
};

// The mount points of a /proc/self/mountinfo text: the fifth field of each line, with its octal
// escapes ("\040" for a space, "\134" for a backslash, ...) undone and the bytes taken as a
// local file name. Lines that do not have five fields are skipped.
QStringList MountPointsOfMountInfo(const QByteArray& mountInfo);

// True when `folder` (absolute, clean, links resolved) is the root of a mounted file system: its
// device differs from its parent's, or it is listed as a mount point. A folder that could not
// be looked at is no mount root.
bool IsMountRoot(const QString& folder, const MountFacts& facts);

// True when `folder` (absolute, clean, links resolved) is the root of a mounted file system on
// this system. POSIX: IsMountRoot on the stat of the folder and of its parent and on
// /proc/self/mountinfo (devices alone where there is none). Windows: the folder is its own volume path
// (a drive root or a volume mounted on a folder). False for a folder that does not exist.
bool IsMountedFileSystemRoot(const QString& folder);
