// Counting the sites of the source folder: the run's go/no-go and the scale of its progress bar.
#include "pack/SiteDiscovery.h"

#include "pack/FerroloDlg.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"
#include "support/TreeWalk.h"

#include <algorithm>
#include <vector>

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

bool IsPackagedSite(const QString& packagedSite, const QString& sourceSite, bool global)
{
    if (global)
        return FolderHasEntry(sourceSite, QString::fromLatin1(kSiteDocumentName));
    std::vector<TreeEntry> entries;
    if (!ListFolder(packagedSite, entries))
        return false;
    const auto holds = [&entries](const char* name) {
        return std::any_of(entries.begin(), entries.end(), [name](const TreeEntry& entry) {
            return entry.kind != TreeEntry::Kind::LeftOut && entry.name == name;
        });
    };
    return holds(kSiteMetaName) && holds(kSiteDocumentName);
}

int CFerroloDlg::FindVantoraSites()
{
    UpdateData(true);
    return static_cast<int>(FindSiteFolders(m_strSourceFolder).size());
}
