/*
 * Reports no file state on Windows: false, with state left unchanged.
 */
#include "support/CopiedFiles.h"

bool SoleFileStateAt(const NativePath& path, WrittenFileState& state)
{
    Q_UNUSED(path);
    Q_UNUSED(state);
    return false;
}
