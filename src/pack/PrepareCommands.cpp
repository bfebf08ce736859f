// The two prepare commands and the run driver. RunPacking is the one place that lists the
// steps of a run in their order and moves the progress bar between them; every step is a
// member of the run context defined in its own subsystem.
#include "pack/FerroloDlg.h"

#include "global/GlobalPackage.h"
#include "support/ContentDigests.h"
#include "support/CopiedFiles.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

void CFerroloDlg::OnPrepare()
{
    UpdateData(true);
    if (!CheckInputs()) {
        m_runOutcome = StopRequested() ? RunOutcome::Cancelled : RunOutcome::Refused;
        m_runLock.Release();
        return;
    }
    HoldMessages();
    m_progress.ShowWindow(true);
    const bool packed = RunPacking();
    // A Global run that ended early still holds its package and the list of its entries.
    m_globalPackage.reset();
    if (packed) {
        if (m_bRememberFolders)
            SaveSettings();
    } else {
        DeletePreparedFolder();
        TellPackageNotWhole();
    }
    m_progress.ShowWindow(false);
    // The next run into this folder may start while the user reads the closing message.
    m_runLock.Release();
    ShowHeldMessages();
}

void CFerroloDlg::OnPrepareGlobal()
{
    // Take what the user typed before anything looks at the folders, so that the site map
    // test and the scan-world step's input checks see the same folders as the run.
    UpdateData(true);
    if (!FolderHasEntry(m_strSourceFolder, QStringLiteral("SiteMap.htm"))) {
        ShowError(LoadResourceString(IDS_SITEMAP_HTM_MISSING));
        m_runOutcome = RunOutcome::Refused;
        return;
    }
    if (!FolderHasEntry(m_strSourceFolder, QStringLiteral("SiteMap.png"))) {
        ShowError(LoadResourceString(IDS_SITEMAP_PNG_MISSING));
        m_runOutcome = RunOutcome::Refused;
        return;
    }

    m_bGlobal = true;
    // The first input checks look at the Global package folder, never at the location itself.
    UpdateData(true);
    // The scan-world step logs its problems before the run starts; the log starts here so
    // that they reach PackLog.txt.
    m_log.Reset();
    m_bScanWorldInputsChecked = false;
    m_strArchiveToReplace.clear();
    UpdateScanWorldLocations();
    if (StopRequested()) {
        // Stopped in the input checks or the scan-world step: the folder the checks prepared
        // goes, and the run asks nothing more.
        if (m_bScanWorldInputsChecked)
            DeletePreparedFolder();
        m_runOutcome = RunOutcome::Cancelled;
    } else if (m_bScanWorldInputsChecked) {
        OnPrepare();
    } else {
        m_runOutcome = RunOutcome::Refused;
    }
    m_runLock.Release();
    m_bGlobal = false;
}

namespace {

// Ends a run that the user stopped between two steps: the caller deletes the unfinished
// package and no pack log is written.
bool EndStoppedRun(RunOutcome& outcome)
{
    outcome = RunOutcome::Cancelled;
    return false;
}

} // namespace

bool CFerroloDlg::RunPacking()
{
    // In Global mode the log was started by the command, before the scan-world step.
    if (!m_bGlobal)
        m_log.Reset();
    m_arrFilePairs.clear();
    m_globalPackage.reset();
    m_strResultPath.clear();
    m_strPackLogPath.clear();
    m_leftBehind = ErrorRecord();
    m_arrSiteFolders.clear();
    m_nCopiedFileCount = 0;
    m_nKeptFileCount = 0;
    m_nKeptByteCount = 0;
    m_copiedFiles.reset();
    m_nCopiedByteCount = 0;
    m_packageDigests.reset();
    m_packageNotWhole = ErrorRecord();
    m_bEarlierPutBack = false;
    m_bEarlierDeleteLeft = false;
    // Only an ordinary package gets a checksum list: an archive carries its own checks.
    m_copyDigests.reset(m_bWriteChecksums && !m_bGlobal ? new CContentDigests : nullptr);

    const int n = FindVantoraSites();
    m_nSiteCount = n;
    if (n == 0) {
        // A source without sites is refused like the other inputs, though its package folder
        // was prepared already (and goes again).
        ShowError(LoadResourceString(IDS_NO_VANTORA_DATA));
        m_runOutcome = RunOutcome::Refused;
        return false;
    }
    m_progress.SetRange32(0, 200 * n);
    m_progress.SetPos(25 * n);

    if (!CheckDiskSpace()) {
        m_runOutcome = StopRequested() ? RunOutcome::Cancelled : RunOutcome::Stopped;
        return false;
    }
    m_progress.SetPos(50 * n);

    if (!CreatePackageFolderData()) {
        m_runOutcome = StopRequested() ? RunOutcome::Cancelled : RunOutcome::Stopped;
        return false;
    }
    m_progress.SetPos(150 * n);

    AnalyzeVantoras();
    if (StopRequested())
        return EndStoppedRun(m_runOutcome);
    if (m_bGlobal) {
        // A failed Global step leaves its lines in the log and the others still run; a stop
        // ends the run before the next one.
        KeepScanWorldLocationsInPackage();
        if (!StopRequested())
            WriteSitesInfo();
        if (!StopRequested())
            RewriteGeoTagLinks();
        // Once the archive has taken the place of an earlier one the run is done: a stop that
        // comes now has nothing left to undo.
        const bool archived = !StopRequested() && CreatePackageArchive();
        if (!archived && StopRequested())
            return EndStoppedRun(m_runOutcome);
    }
    m_progress.SetPos(200 * n);
    if (m_bGlobal) {
        m_runOutcome = RunOutcome::Completed;
        WritePackLog();
        DeletePreparedFolder();
        return true;
    }

    m_strResultPath = m_strPackageFolder;
    if (m_copyDigests) {
        HashPackageFiles();
        m_copyDigests.reset();
        if (StopRequested())
            return EndStoppedRun(m_runOutcome);
    }
    FlushPackageFolder();
    const bool logWritten = WritePackLogFile();
    // The earlier package goes only for a whole new one; otherwise it comes back.
    if (!KeepNewPackage()) {
        m_strResultPath.clear();
        m_strPackLogPath.clear();
        m_runOutcome = RunOutcome::Stopped;
        return false;
    }
    m_runOutcome = RunOutcome::Completed;
    if (logWritten)
        ShowPackLogClosingMessage();
    return true;
}
