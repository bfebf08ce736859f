/*
 * Gives up a lock still held when its owner goes away.
 */
#include "platform/FolderLock.h"

CFolderLock::~CFolderLock()
{
    Release();
}
