// What a Global package leaves out of the source data: what the Global viewer brings itself or
// does not use. Letter case does not count in any of these rules.
#pragma once

#include <QByteArray>
#include <QString>

// True when a Global package leaves out the folder `name` with everything in it: a name that
// ends in "images".
bool IsFolderLeftOutOfGlobalPackage(const QString& name);

// True when a Global package leaves out the file `name` found at `sourcePath`: viewer pages,
// style sheets and scripts; full-size images and image tiles; small tiles. The path tests look
// at the whole source path, folders included.
bool IsLeftOutOfGlobalPackage(const QString& sourcePath, const QString& name);

// True for the files of a Global package that the run opens in the package folder, to read or
// to rewrite them: the site map pages and the geotags at its top, every site's metadata,
// markup and viewer page, and the shared data folder's files (or what else has its name). The run writes only these
// there; the archive takes every other file the package keeps from the source.
// `relativePath` is below the source folder, '/'-separated.
bool IsOpenedInGlobalPackage(const QByteArray& relativePath, const QString& sharedDataName);
