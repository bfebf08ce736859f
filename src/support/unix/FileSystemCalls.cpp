/*
 * Runs the descriptor-based delete and copy of posix_tree on whole paths and reduces their results
 * to true or false.
 */
#include "support/FileSystemCalls.h"

#include "support/PosixFileTree.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace file_system {

bool RemoveContent(const std::filesystem::path& folder, const CStopToken& stop,
                   const ProgressReport& progress)
{
    quint64 removed = 0;
    const FileDescriptor handle(posix_tree::OpenFolderAt(AT_FDCWD, folder.c_str()));
    // A folder that cannot be opened counts as done; false comes only from a requested stop, not
    // from entries that could not be removed.
    return !handle.IsOpen() || posix_tree::RemoveFolderContent(handle.Get(), removed, stop, progress);
}

bool CopyToTemporary(const NativePath& source, const QString& temporary,
                     const NativePath& destination, const CStopToken& stop, bool* changed,
                     ErrorRecord* writeFailure)
{
    int error = 0;
    const posix_tree::FileCopy result =
        posix_tree::CopyFileAt(AT_FDCWD, source.c_str(), true, FileIdentity(), AT_FDCWD,
                               NativePathBytes(temporary).constData(), stop, ProgressReport(), &error);
    if (changed)
        *changed = result == posix_tree::FileCopy::Changed;
    // The failure names the file being written, not its stand-in beside it.
    if (writeFailure && result == posix_tree::FileCopy::Failed)
        *writeFailure = ErrnoRecord(QStringLiteral("cannot write"), destination.Text(), error ? error : EIO);
    // A source that changed during both reads still counts as copied, with what the second read
    // found. A stop or an unreadable source gives false and leaves writeFailure untouched.
    return result == posix_tree::FileCopy::Copied || result == posix_tree::FileCopy::Changed;
}

bool MayWriteInto(const NativePath& folder)
{
    // access() judges by the real user, not the effective one.
    return ::access(folder.c_str(), W_OK) == 0;
}

} // namespace file_system
