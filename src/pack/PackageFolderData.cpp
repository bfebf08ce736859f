// Filling the package folder: the copy of the source data, the shared data folder that the
// markup steps gather linked files into, and the list of packaged sites they walk; and, the
// package complete, letting the earlier one go.
#include "pack/FerroloDlg.h"

#include "pack/EarlierContent.h"
#include "pack/PackageRecords.h"
#include "pack/SiteDiscovery.h"
#include "platform/PathRules.h"
#include "support/CopiedFiles.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackageNames.h"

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
    m_strSharedDataName = QString::fromLatin1(kSharedDataName);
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
        if (IsPackagedSite(folder, JoinPath(m_strSourceFolder, LastPathComponent(folder)), m_bGlobal))
            m_arrSiteFolders.append(folder);
    }
    return !m_arrSiteFolders.isEmpty();
}

namespace {

// What the user reads when a run ends without its new package and with the earlier one back,
// and when a stop left part of the earlier package to delete.
const QString kTextPackageNotWhole = QStringLiteral("The new package could not be completed.");
const QString kTextEarlierBack = QStringLiteral("The earlier package is back in %1 as it was.");
const QString kTextEarlierDeleteLeft =
    QStringLiteral("Stopped while the earlier package was deleted. The new package in %1 is "
                   "complete; the next run into that folder deletes what is left of the earlier "
                   "one.");

} // namespace

void CFerroloDlg::NotePackageNotWhole(const ErrorRecord& failure)
{
    if (m_packageNotWhole.IsSet())
        return;
    m_packageNotWhole = failure.IsSet()
                            ? failure
                            : ErrorRecord{QStringLiteral("cannot write"), m_strPackageFolder,
                                          QStringLiteral("the package could not be written")};
}

bool CFerroloDlg::KeepNewPackage()
{
    // Not whole is no package: with an earlier one kept aside, that one comes back; without,
    // the run ends as a failure, not as "done with errors".
    if (m_packageNotWhole.IsSet())
        return false;
    // Recorded before the earlier content goes, so that a run killed during that delete leaves
    // a folder the next run knows as ours.
    RecordMadePackage(m_strPackageFolder, m_strSourceFolder);
    if (m_earlierKeptBytes)
        DiscardKeptEarlierPackage();
    RecordPackageCopies();
    return true;
}

void CFerroloDlg::DiscardKeptEarlierPackage()
{
    m_earlierKeptBytes.reset();
    const ProgressReport discarding = [this](quint64 done) {
        ReportWork({WorkPhase::Discarding, m_strPackageFolder, done, 0, false});
    };
    // An entry that cannot be deleted stays in the Discarded stage too, for the next run.
    if (!DiscardEarlierContent(m_strPackageFolder, m_stop, discarding) && StopRequested()) {
        m_bEarlierDeleteLeft = true;
        MessageBox(kTextEarlierDeleteLeft.arg(DisplayPath(m_strPackageFolder)), kCaptionWarning,
                   MessageIcon::Warning);
    }
}

void CFerroloDlg::RecordPackageCopies()
{
    const std::unique_ptr<CCopiedFiles> files = std::move(m_copiedFiles);
    if (!files)
        return;
    // Taken once the earlier content is gone, whose links moved the status-change times; a
    // file that still has another name (an earlier one left to delete) could change through it.
    files->Restate(SoleFileStatesBelow(m_strPackageFolder), CCopiedFiles::Scope::All,
                   CCopiedFiles::ChangeTime::TakeNew);
    // Without a record the next re-pack copies everything, as a fresh run does.
    if (!RecordCopiedFiles(m_strPackageFolder, m_strSourceFolder, *files))
        DeletePath(CopyRecordPath(m_strPackageFolder));
}

void CFerroloDlg::TellPackageNotWhole()
{
    if (m_runOutcome != RunOutcome::Stopped || !m_packageNotWhole.IsSet())
        return;
    // A put-back that failed has said where the rest of the earlier package is.
    QString text = WithReasonBelow(kTextPackageNotWhole, m_packageNotWhole);
    if (m_bEarlierPutBack)
        text += QLatin1Char('\n') + kTextEarlierBack.arg(DisplayPath(m_strPackageFolder));
    ShowError(text);
}
