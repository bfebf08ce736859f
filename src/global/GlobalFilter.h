// What a Global package leaves out of the source data: what the Global viewer brings itself or
// does not use. Letter case does not count in any of these rules.
#pragma once

#include "support/TreeWalk.h"

#include <QByteArray>
#include <QString>

// True when a Global package leaves out the folder `name` with everything in it: a name that
// ends in "images".
bool IsFolderLeftOutOfGlobalPackage(const QString& name);

// True when a Global package leaves out the file `name` found at `relativePath` (below the
// source folder, its name included, either separator): viewer pages, style sheets and scripts;
// full-size images and image tiles; small tiles; what a killed run left of an SWLocation.xml
// write at the top. The path tests look at the folders below the
// source folder only, never at the source folder's own name or the folders above it.
bool IsLeftOutOfGlobalPackage(const QString& relativePath, const QString& name);

// Whether the Global package takes the entry the walk of the source folder reported: a folder
// by its name, a file by its name and path below the source folder. An entry that the walk
// leaves out anyway is looked at by both rules, so that no warning is given for what the
// filter drops too.
bool IsInGlobalPackage(const TreeEntry& entry);

// True for the entries a Global run writes into its package folder before the steps: its top
// folders, the site map pages and the geotags at its top, and the shared data folder with its
// files (or what else has its name). The steps write their files there too; the archive takes
// every other entry the package keeps from the source. `relativePath` is below the source
// folder, '/'-separated.
bool IsCopiedIntoGlobalPackage(const QByteArray& relativePath, bool folder,
                               const QString& sharedDataName);
