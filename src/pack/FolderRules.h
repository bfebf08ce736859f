// The rules a package folder must meet before anything on disk changes: a full path, no root
// of a volume, and no overlap with the source it is packed from.
#pragma once

#include <QString>

// True when `path` can name a folder at all: not empty, no NUL character, absolute (on
// Windows with a drive or share: "\Out" is not).
bool IsFullFolderPath(const QString& path);

// The message number of the first reason to refuse the two folders before anything on disk
// changes (a folder missing or not given, a package path that is not full, that is a
// file-system or mount root, or that overlaps the source, also through links; in Global mode
// a `globalLocation` that is a file-system root (a mount point is allowed), or an archive
// folder in the source); 0 when there is none. Looks at the disk, changes nothing.
unsigned FolderRefusal(const QString& sourceFolder, const QString& packageFolder,
                       const QString& globalLocation = QString());
