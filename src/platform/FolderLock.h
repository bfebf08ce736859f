// One run at a time per package folder or Global location: an exclusive advisory lock on the
// folder itself, held through an open handle of it. Nothing is written anywhere, and the
// system drops the lock when the process ends, however it ends, so a killed run never blocks
// the next one. POSIX: flock on a descriptor of the folder. Windows: the folder opened with the
// right to add files, not shared, so a second such open fails at once; listing the folder,
// creating and deleting entries in it stay possible.
#pragma once

#include "platform/NativePath.h"

#include <QString>

#ifndef _WIN32
#include "platform/unix/FileDescriptor.h"
#endif

class CFolderLock {
public:
    enum class Result {
        Acquired,     // this object now holds the folder's lock
        HeldElsewhere,  // another open handle holds it: another run, in this process or another
        Unavailable,  // the folder could not be opened (missing, no folder, no right to read it)
    };

    CFolderLock() = default;
    ~CFolderLock();
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    // Takes the lock of `folder` without waiting. A lock held before is released first, also
    // when the new one cannot be taken.
    Result Acquire(const NativePath& folder);
    // Gives the lock up; nothing happens when none is held.
    void Release();
    // The folder whose lock is held; empty when none is.
    QString Folder() const { return m_folder; }

private:
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    FileDescriptor m_descriptor;
#endif
    QString m_folder;
};
