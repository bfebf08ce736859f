// Filling the package folder: the copy of the source data, the shared data folder that the
// markup steps gather linked files into, and the list of packaged sites they walk; and, the
// package complete, letting the earlier one go.
#include "pack/FerroloDlg.h"

#include "pack/EarlierContent.h"
#include "pack/PackageRecords.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <filesystem>

bool CFerroloDlg::CreatePackageFolderData()
{
    UpdateData(true);
    if (LastSeparatorIndex(m_strSourceFolder) < 0)
        return false;

    ErrorRecord copyFailure;
    if (!CopySiteData(m_strSourceFolder, m_strPackageFolder, true, &copyFailure)) {
        // A copy the user stopped has nothing to report: the run ends as stopped.
        if (!StopRequested())
            ShowError(WithReasonBelow(LoadResourceString(IDS_COPY_DATA_FAILED), copyFailure));
        return false;
    }

    // Chosen after the copy, so that an entry of that name from the source takes part: in
    // an ordinary package it is passed over for the first free number, in a Global package
    // it is the shared data folder.
    m_strSharedDataName = QStringLiteral("SharedData");
    m_strSharedDataFolder = JoinPath(m_strPackageFolder, m_strSharedDataName);
    if (!m_bGlobal) {
        for (int n = 1; PathExists(m_strSharedDataFolder); ++n) {
            m_strSharedDataName = QStringLiteral("SharedData_%1").arg(n);
            m_strSharedDataFolder = JoinPath(m_strPackageFolder, m_strSharedDataName);
        }
    }
    if (!PathExists(m_strSharedDataFolder)) {
        std::error_code error;
        if (!std::filesystem::create_directory(ToFsPath(m_strSharedDataFolder), error) || error) {
            // Not made without an error: something came into its place since the look.
            const ErrorRecord failure =
                error ? ErrorCodeRecord(QString(), m_strSharedDataFolder, error)
                      : ErrorRecord{QString(), m_strSharedDataFolder, QStringLiteral("already exists")};
            ShowError(WithReasonBelow(LoadResourceString(IDS_CREATE_SHARED_DATA_FAILED), failure));
            return false;
        }
    }

    QStringList subFolders;
    if (ListSubFolders(m_strPackageFolder, subFolders) == 0)
        return false;
    m_arrSiteFolders.clear();
    for (const QString& folder : subFolders) {
        if (m_bGlobal) {
            // The Global copy leaves the site document in the source, where the archive
            // takes it from.
            const QString sourceFolder = JoinPath(m_strSourceFolder, LastPathComponent(folder));
            if (FolderHasEntry(sourceFolder, QStringLiteral("Vantora.xml")))
                m_arrSiteFolders.append(folder);
        } else if (FolderHasEntry(folder, QStringLiteral("CubeMapMeta.xml"))
                   && FolderHasEntry(folder, QStringLiteral("Vantora.xml"))) {
            m_arrSiteFolders.append(folder);
        }
    }
    return !m_arrSiteFolders.isEmpty();
}

void CFerroloDlg::KeepNewPackage()
{
    if (m_earlierKeptBytes) {
        m_earlierKeptBytes.reset();
        // Reported like the emptying it replaces; a stop now would only leave the delete for
        // the next run, so none is heard.
        const ProgressReport emptying = [this](quint64 done) {
            ReportWork({WorkPhase::Emptying, m_strPackageFolder, done, 0, false});
        };
        DiscardEarlierContent(m_strPackageFolder, CStopToken::Never(), emptying);
    }
    RecordMadePackage(m_strPackageFolder, m_strSourceFolder);
}
