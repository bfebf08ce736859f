// The archive of a Global package: where it goes, and how a folder becomes a zip file.
#pragma once

#include "global/ZipWriter.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/TreeWalk.h"

#include <QString>

#include <functional>

// Where the archive of a Global package goes and what it holds. The package folder is
// <location>/Package/<source folder name>; the archive holds that folder alone, under its
// name, and lies in <location>/Archive. Whatever else <location>/Package holds (another
// source's folder, the user's own files) stays out of it.
struct PackageArchivePlan {
    QString topFolder;         // the name every entry begins with; empty: the content is at the top
    QString archiveFolder;     // <location>/Archive
    QString archivePath;       // <location>/Archive/<source folder name>.zpk
};

// The plan for `sourceFolder` and its Global `packageFolder`. A source folder without a name
// part (SourceNameTail) gives the name "Package"; its package folder is <location>/Package,
// whose content is archived at the top. An empty plan for a package folder without a parent.
PackageArchivePlan PlanPackageArchive(const QString& sourceFolder, const QString& packageFolder,
                                      PathStyle style = NativePathStyle());

// True for the entries written without compression: .jpg, .png and .dat files, which do not
// shrink (letter case ignored). `name` is an entry name or a file name, as bytes.
bool IsStoredEntry(const QByteArray& name);

// Where the content of a Global package folder comes from when it is archived: the files the
// run wrote or rewrote lie in the package folder; every other entry the package takes from the
// source is on the list and read from the source folder.
class CPackageEntryList;
struct PackageSources {
    QString packageFolder;                  // <location>/Package/<name>: what the run wrote
    CPackageEntryList* entries = nullptr;   // read from its start
    QString sourceFolder;                   // where the listed entries are read
};

// What the archive leaves out, with its full path, and what changed while it was read.
using ArchiveLeftOut = std::function<void(const QString& path, const TreeEntry& entry)>;
using ArchiveChanged = std::function<void(const QString& path)>;

// Writes the archive of the plan: a "<top folder>/" entry for the package folder, then the
// package folder's content below it (at the top without a top folder). With `sources.entries`
// that content is the list's entries in their order, each file taken from the package folder
// where the run wrote one there and from the source folder otherwise, followed by what the run
// added to the package folder; without it, the package folder as it stands. Entries are named
// relative to the package folder ("Unit1/", "Unit1/Vantora.xml"), each folder before its
// content; every folder has its own "name/" entry, so empty folders come through. Names keep
// the bytes they have on disk (UTF-8 on Windows). Hidden files are taken in. A link is taken
// in as what it points to: a file with its content, a folder with its content unless it leads
// back into its own ancestors. Loops, links that point nowhere, pipes,
// devices, sockets and files or folders that cannot be read are left out and told to `leftOut`
// with their full path. Entries are in name order and carry their file's time; their
// permissions are made plain (CZipWriter). .jpg, .png and .dat files are stored, the rest
// deflated unless its first block does not shrink. `progress` hears the bytes archived per
// block, and `stop` is asked per entry and per block (CZipWriter). A file that changed while it
// was read, and again while it was read once more, is archived as that read found it and told
// to `changed` with its full path. Nothing beside the package folder is archived or told to
// `leftOut` or `changed`. The archive is written under a temporary name beside its final one,
// flushed onto the disk and then moved over it (the folder synced after), so an archive of an
// earlier run is replaced only by a complete one; an unfinished archive that a killed run left
// there is removed first. An Archive folder made here goes again when no archive comes of it.
// False when the package folder is missing, the archive could not be written or flushed, or
// `stop` said stop; `failure` (when given) then says why.
bool WritePackageArchive(const PackageArchivePlan& plan, const PackageSources& sources,
                         const CStopToken& stop, const ProgressReport& progress,
                         const ArchiveLeftOut& leftOut, const ArchiveChanged& changed,
                         ErrorRecord* failure = nullptr);
