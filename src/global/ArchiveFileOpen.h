// Opening the files an archive takes in where the walk or the package's list saw them: on
// POSIX relative to the open folder that holds them and checked to be the file the walk saw,
// on Windows by their paths (src/global/unix/, src/global/windows/).
#pragma once

#include "global/PackageEntryList.h"
#include "global/ZipWriter.h"
#include "platform/NativeFile.h"
#include "support/TreeWalk.h"

#ifndef Q_OS_WIN
#include "support/PosixFileTree.h"
#endif

#include <QByteArray>
#include <QString>

#include <memory>

// What stands where the walk saw a file (on Windows, whose walk tells no identity, always the
// same file).
#ifdef Q_OS_WIN
enum class FoundFile { Same, Another, Replaced };
#else
using FoundFile = posix_tree::WalkedFile;
#endif

// Opens for reading the regular file the walk found as `file`; `info` receives the open
// file's size, time and permissions, `found` what stands in its place now. False, with the
// system's error number in `error`, when it cannot be opened or nothing of it is to be taken
// (`found` Replaced).
bool OpenWalkedContent(const TreeEntry& file, CNativeFile& content, ZipEntryInfo& info,
                       int& error, FoundFile& found);

// Goes down the package folder and the source folder side by side along the walk order of
// the package's list, and opens each listed file where it lies. On POSIX the folders are
// opened one level at a time, so no path is ever longer than a name, and a trail holds few of
// them open however deep the list goes.
class CListedEntryFolders {
public:
    CListedEntryFolders(const QString& packageFolder, const QString& sourceFolder);
    ~CListedEntryFolders();
    CListedEntryFolders(const CListedEntryFolders&) = delete;
    CListedEntryFolders& operator=(const CListedEntryFolders&) = delete;

    // Opens both folders; false when one of them cannot be opened.
    bool Open();
    // Leaves the folders deeper than the one that holds the entries of `depth`.
    void LeaveTo(int depth);
    // Enters the listed folder `name` (its own name) in both; true when the package folder
    // holds it too.
    bool Enter(const ListedEntry& folder, const QByteArray& name);
    // Opens the listed file `name` as the run wrote it into the package folder, which the
    // walk of the source never saw; false when the package folder holds no such regular file.
    bool OpenWritten(const ListedEntry& file, const QByteArray& name, CNativeFile& content,
                     ZipEntryInfo& info, int& error, FoundFile& found);
    // Opens the listed file `name` in the source folder, as for OpenWalkedContent.
    bool OpenListed(const ListedEntry& file, const QByteArray& name, CNativeFile& content,
                    ZipEntryInfo& info, int& error, FoundFile& found);

private:
    struct Folders;
    std::unique_ptr<Folders> m_folders;
};
