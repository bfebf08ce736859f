// The archive of a Global package: where it goes, and how a folder becomes a zip file.
#pragma once

#include "platform/PathRules.h"

#include <QString>

#include <functional>

// Where the archive of a Global package goes. The package folder is
// <location>/Package/<source folder name>; what is compressed is the folder that holds it,
// and the archive lies beside that folder in <location>/Archive.
struct PackageArchivePlan {
    QString compressedFolder;  // <location>/Package
    QString archiveFolder;     // <location>/Archive
    QString archivePath;       // <location>/Archive/<source folder name>.zpk
};

// The plan for `sourceFolder` and its Global `packageFolder`. A source folder without a name
// part (SourceNameTail) gives the name "Package"; its package folder is <location>/Package,
// and that folder itself is compressed.
PackageArchivePlan PlanPackageArchive(const QString& sourceFolder, const QString& packageFolder,
                                      PathStyle style = NativePathStyle());

// True for the entries written without compression: .jpg, .png and .dat files, which do not
// shrink (letter case ignored).
bool IsStoredEntry(const QString& fileName);

// Writes a zip file at `zipPath` holding everything below `folder`, under names relative to
// it ("Plant/", "Plant/Unit1/Vantora.xml"); every folder has its own "name/" entry, so empty
// folders come through. Hidden files are taken in. A link to a file is taken in with the
// file's content; links to folders are not entered. When any name holds a character outside
// ASCII, all names are stored in UTF-8 under the zip's UTF-8 flag. .jpg, .png and .dat files
// are stored, the rest deflated, read in chunks of 1 MiB. `keepPainting` is called per entry
// and per chunk. False when a folder or file could not be read or the zip file not written;
// the zip file is then incomplete.
bool WriteFolderArchive(const QString& folder, const QString& zipPath,
                        const std::function<void()>& keepPainting);
