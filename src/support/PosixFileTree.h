// Copying and measuring folder trees on POSIX through folder descriptors: every entry is
// opened, made or looked at relative to its open folder, so a tree of tens of thousands of
// files costs no repeated walk down its full paths, and the type that the directory search
// already read spares a look at each entry. Links are never followed. Used by FileSystem.cpp;
// the contracts are those of CopyFileTo, CopyFileContent and MeasureFolder there.
#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <functional>

namespace posix_tree {

using Progress = std::function<void()>;

// Copies the file, folder tree or link at `source` to `destination` (CopyFileTo).
bool CopyEntry(const char* source, const char* destination, const Progress& progress);

// Copies the content of the regular file at `source` (a link there followed) to
// `destination` (CopyFileContent).
bool CopyFileContent(const char* source, const char* destination, const Progress& progress);

// Adds the sizes and counts of the entries below the folder at `path` (MeasureFolder's walk).
// False when the folder cannot be searched or the entry measured last could not be measured.
bool MeasureEntries(const char* path, bool recurse, quint64& size, int& subFolders, int& files);

} // namespace posix_tree

#endif
