// What counts as a site of a source folder, for the run and for the preflight alike.
#pragma once

#include <QString>
#include <QStringList>

// The full paths of the immediate sub-folders of `sourceFolder` that directly hold an entry
// "CubeMapMeta.xml" and an entry "Vantora.xml" (names compared with letter case), in the
// order of their names as Windows lists a folder (each character upper-cased, then compared
// by value), whatever the file system's order. Empty when there is none or the folder cannot
// be searched.
QStringList FindSiteFolders(const QString& sourceFolder);

// True when the markup steps take the packaged folder `packagedSite`, copied from
// `sourceSite`, for a site: in an ordinary package it holds a CubeMapMeta.xml and a
// Vantora.xml as the copy takes entries (a pipe or a link that points nowhere is no part of
// it); in a Global package `sourceSite`, where the archive takes the site document from, holds
// an entry Vantora.xml. The dry run, which copies nothing, asks it of the source's folder twice.
bool IsPackagedSite(const QString& packagedSite, const QString& sourceSite, bool global);
