/*
 * Asks lstat, which does not follow a link; on failure `known` stays false, so the result equals
 * nothing.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

FileIdentity IdentityOf(const NativePath& path)
{
    FileIdentity identity;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return identity;
    identity.device = quint64(status.st_dev);
    identity.node = quint64(status.st_ino);
    identity.known = true;
    return identity;
}
