// What counts as a Vantora site in a folder.
#pragma once

#include <QString>

// The number of immediate sub-folders of `folder` that hold both CubeMapMeta.xml and
// Vantora.xml (names with case significant); 0 when the folder cannot be listed.
int CountSiteFolders(const QString& folder);
