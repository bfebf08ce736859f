// The markup and Global steps of a run as the run driver calls them: each hands what the run
// holds (its folders, pack log, stop token, shared data record and Global package) to the
// step of its subsystem, and moves the bar or keeps the counts that only the run knows.
#include "pack/FerroloDlg.h"

#include "global/GlobalPackage.h"
#include "global/PackageArchive.h"
#include "global/ScanWorldLocations.h"
#include "global/SitesInfo.h"
#include "markup/LinkedFiles.h"
#include "pack/PackageRecords.h"
#include "platform/DiskFlush.h"
#include "platform/PathRules.h"
#include "support/ChangingFiles.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

namespace {

// How far the progress bar moves for each packaged site, whatever happens to the site.
constexpr int kProgressPerSite = 50;

} // namespace

MarkupRun CFerroloDlg::MarkupState()
{
    return MarkupRun{m_log,
                     m_stop,
                     m_globalPackage.get(),
                     m_strSourceFolder,
                     m_strSharedDataName,
                     m_strSharedDataFolder,
                     m_arrFilePairs,
                     m_bGlobal,
                     m_packageNotWhole,
                     RunOutputsOf(m_strSourceFolder, m_strPackageFolder, m_strPackageLocation,
                                  m_bGlobal)};
}

bool CFerroloDlg::AnalyzeVantoras()
{
    MarkupRun run = MarkupState();
    for (const QString& siteFolder : m_arrSiteFolders) {
        if (StopRequested()) {
            m_log.SetSite(QString());
            return false;
        }
        m_progress.SetPos(m_progress.GetPos() + kProgressPerSite);
        m_log.SetSite(LastPathComponent(siteFolder));
        PrepareSite(run, siteFolder);
    }
    m_log.SetSite(QString());
    return true;
}

bool CFerroloDlg::PrepareSiteMarkup(const QString& siteFolder, QString& newSiteGuid)
{
    MarkupRun run = MarkupState();
    return ::PrepareSiteMarkup(run, siteFolder, newSiteGuid);
}

bool CFerroloDlg::RewriteMarkupLinks(const QString& markupPath, const QString& newSiteGuid)
{
    MarkupRun run = MarkupState();
    return ::RewriteMarkupLinks(run, markupPath, newSiteGuid);
}

bool CFerroloDlg::CopyLinkedFile(const QString& linkPath, QString& storedName)
{
    MarkupRun run = MarkupState();
    return ::CopyLinkedFile(run, linkPath, storedName);
}

bool CFerroloDlg::SetLoadMarksFlag(const QString& pagePath, bool loadMarks)
{
    return ::SetLoadMarksFlag(m_log, pagePath, loadMarks);
}

bool CFerroloDlg::RewriteGeoTagLinks()
{
    MarkupRun run = MarkupState();
    return ::RewriteGeoTagLinks(run, m_strPackageFolder);
}

bool CFerroloDlg::WriteSitesInfo()
{
    return ::WriteSitesInfo(m_strPackageFolder, m_globalPackage.get(), m_log, m_stop);
}

bool CFerroloDlg::UpdateScanWorldLocations()
{
    m_unsavedScanWorldLocations.clear();
    // When the first pass of the input checks fails, the Global command ends here, before
    // anything is written into the source folder.
    m_bScanWorldInputsChecked = CheckInputs();
    if (!m_bScanWorldInputsChecked)
        return false;
    return ::UpdateScanWorldLocations(m_strSourceFolder, m_log, m_unsavedScanWorldLocations,
                                      m_stop);
}

bool CFerroloDlg::WriteScanWorldLocations()
{
    return ::WriteScanWorldLocations(m_strSourceFolder, m_log, m_unsavedScanWorldLocations,
                                     m_stop);
}

bool CFerroloDlg::KeepScanWorldLocationsInPackage()
{
    return ::KeepScanWorldLocationsInPackage(m_unsavedScanWorldLocations, m_strPackageFolder,
                                             m_log);
}

bool CFerroloDlg::CreatePackageArchive()
{
    const PackageArchivePlan plan = PlanPackageArchive(m_strSourceFolder, m_strPackageFolder);
    if (plan.archivePath.isEmpty())
        return false;

    // The package folder holds only what the run wrote; the rest comes from the source as the
    // data copy listed it.
    PackageSources sources;
    sources.packageFolder = m_strPackageFolder;
    sources.entries = m_globalPackage ? &m_globalPackage->Entries() : nullptr;
    sources.sourceFolder = m_strSourceFolder;

    // What the list holds is most of it; what the run wrote adds little.
    const quint64 total = sources.entries ? sources.entries->ByteCount() : 0;
    const ProgressReport progress = [this, &plan, total](quint64 bytesDone) {
        ReportWork({WorkPhase::Archiving, plan.archivePath,
                    total ? qMin(bytesDone, total) : bytesDone, total, true});
    };
    // A listed file that cannot be read after all is not in the package: the run's counts
    // say what the archive holds.
    const ArchiveLeftOut leftOut = [this](const QString& path, const TreeEntry& entry) {
        m_log.AddWarningLine(LeftOutWarning(path, entry));
        if (IsSameOrInside(path, m_strSourceFolder) && m_nCopiedFileCount > 0) {
            --m_nCopiedFileCount;
            m_nCopiedByteCount -= qMin(m_nCopiedByteCount, entry.size);
        }
    };
    const ArchiveChanged changed = [this](const QString& path) {
        m_log.AddWarningLine(ChangedWhileCopiedWarning(path));
    };
    ErrorRecord failure;
    const bool written =
        WritePackageArchive(plan, sources, m_stop, progress, leftOut, changed, &failure);
    m_globalPackage.reset();
    if (!written) {
        // A stopped run ends as stopped; a run that leaves no archive otherwise must not end
        // with the success message.
        if (!StopRequested())
            m_log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + plan.archivePath, failure);
        return false;
    }
    m_strResultPath = plan.archivePath;
    // The next run of this source replaces it without a question.
    RecordMadePackage(plan.archivePath, m_strSourceFolder);
    return true;
}

bool CFerroloDlg::FlushPackageFolder()
{
    QString reason;
    if (SyncFileSystemOf(m_strPackageFolder, &reason))
        return true;
    const ErrorRecord failure{QStringLiteral("cannot write"), m_strPackageFolder, reason};
    NotePackageNotWhole(failure);
    m_log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + m_strPackageFolder, failure);
    return false;
}
