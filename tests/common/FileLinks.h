// Small file-system facts the tests arrange or ask about: symbolic links, and whether
// permission bits can stop this process at all.
#pragma once

#include "support/FileSystem.h"

#include <QString>

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

// Makes a symbolic link at `link` to `target` (relative targets stay relative); false when the
// system refuses (Windows without the right to make links).
inline bool MakeLink(const QString& target, const QString& link)
{
    std::error_code ec;
    std::filesystem::create_symlink(ToFsPath(target), ToFsPath(link), ec);
    return !ec;
}

inline bool IsLink(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(ToFsPath(path), ec));
}

// Root reads and writes whatever the permission bits say: tests of unreadable entries skip.
inline bool RunsAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}
