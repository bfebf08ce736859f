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
