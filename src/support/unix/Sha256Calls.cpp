/*
 * Hashes a file named by a root and a path relative to it: the root folder is opened first, then
 * the file below that handle. Either open failing gives Unreadable; otherwise HashOpenFile's
 * result is passed on.
 */
#include "support/Sha256.h"

#include "platform/NativeFile.h"
#include "support/PosixFileTree.h"

#include <fcntl.h>

FileHashEnd HashFileBelow(const NativePath& root, const QByteArray& relativePath,
                          QByteArray& hexDigest, const CStopToken& stop,
                          const ProgressReport& progress)
{
    const FileDescriptor folder(posix_tree::OpenFolderAt(AT_FDCWD, root.c_str(), true));
    if (!folder.IsOpen())
        return FileHashEnd::Unreadable;
    FileDescriptor descriptor = posix_tree::OpenFileBelow(folder.Get(), relativePath, true);
    if (!descriptor.IsOpen())
        return FileHashEnd::Unreadable;
    CNativeFile file;
    file.Adopt(descriptor.Release());
    return HashOpenFile(file, hexDigest, stop, progress);
}
