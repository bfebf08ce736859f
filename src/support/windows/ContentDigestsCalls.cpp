/*
 * Gives no written state on Windows: state stays untouched, false returned.
 */
#include "support/ContentDigests.h"

bool WrittenStateAt(const NativePath& path, WrittenFileState& state)
{
    Q_UNUSED(path);
    Q_UNUSED(state);
    return false;
}
