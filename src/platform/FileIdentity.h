// What a file or folder is, apart from its path: the file system it lies on and its number
// there (POSIX: st_dev and st_ino; Windows: the volume serial number and the file index). A
// folder keeps it while it is renamed, emptied and filled; a folder made anew in its place
// gets another one.
#pragma once

#include "platform/NativePath.h"

#include <QtGlobal>

struct FileIdentity {
    quint64 device = 0;
    quint64 node = 0;
    bool known = false;  // false when the entry could not be looked at

    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && node == other.node;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the entry at `path`, a link as itself; not known when nothing can be seen
// there.
FileIdentity IdentityOf(const NativePath& path);
