// Counting the sites of the source folder: the run's go/no-go and the scale of its progress bar.
#include "app/FerroloDlg.h"

#include "support/FileSystem.h"

int CFerroloDlg::FindVantoraSites()
{
    UpdateData(true);
    QStringList subFolders;
    if (ListSubFolders(m_strSourceFolder, subFolders) == 0)
        return 0;
    int count = 0;
    for (const QString& folder : subFolders) {
        if (FolderHasEntry(folder, QStringLiteral("CubeMapMeta.xml"))
            && FolderHasEntry(folder, QStringLiteral("Vantora.xml")))
            ++count;
    }
    return count;
}
