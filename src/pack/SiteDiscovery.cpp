// Counting the sites of the source folder: the run's go/no-go and the scale of its progress bar.
#include "pack/SiteDiscovery.h"

#include "pack/FerroloDlg.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"

QStringList FindSiteFolders(const QString& sourceFolder)
{
    QStringList subFolders;
    QStringList sites;
    if (ListSubFolders(sourceFolder, subFolders) == 0)
        return sites;
    for (const QString& folder : subFolders) {
        if (FolderHasEntry(folder, QString::fromLatin1(kSiteMetaName))
            && FolderHasEntry(folder, QString::fromLatin1(kSiteDocumentName)))
            sites.append(folder);
    }
    return sites;
}

int CFerroloDlg::FindVantoraSites()
{
    UpdateData(true);
    return static_cast<int>(FindSiteFolders(m_strSourceFolder).size());
}
