/*
 * Joins the root's native bytes, a slash and the relative path into one path, then hashes that
 * file.
 */
#include "support/Sha256.h"

FileHashEnd HashFileBelow(const NativePath& root, const QByteArray& relativePath,
                          QByteArray& hexDigest, const CStopToken& stop,
                          const ProgressReport& progress)
{
    return HashFile(NativePath::FromNative(NativePathBytes(root.Text()) + '/' + relativePath),
                    hexDigest, stop, progress);
}
