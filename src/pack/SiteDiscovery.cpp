// Counting the sites of the source folder: the run's go/no-go and the scale of its progress bar.
#include "pack/SiteDiscovery.h"

#include "app/FerroloDlg.h"
#include "support/FileSystem.h"

int CountSiteFolders(const QString& folder)
{
    QStringList subFolders;
    if (ListSubFolders(folder, subFolders) == 0)
        return 0;
    int count = 0;
    for (const QString& subFolder : subFolders) {
        if (FolderHasEntry(subFolder, QStringLiteral("CubeMapMeta.xml"))
            && FolderHasEntry(subFolder, QStringLiteral("Vantora.xml")))
            ++count;
    }
    return count;
}

int CFerroloDlg::FindVantoraSites()
{
    UpdateData(true);
    return CountSiteFolders(m_strSourceFolder);
}
