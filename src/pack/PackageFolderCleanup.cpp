// The clean-up of the package folder: emptying it of an earlier package before a run, and
// removing what a stopped or failed run made, with what could not be removed told.
#include "pack/FerroloDlg.h"
#include "pack/EarlierContent.h"
#include "pack/InputChecks.h"
#include "pack/PackageRecords.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/FolderMeasure.h"
#include "support/Messages.h"
#include "support/PackageNames.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

bool CFerroloDlg::DeletePackageContent(bool keepMarker, quint64 entries)
{
    const QString marker = QString::fromLatin1(kPackLogName);
    quint64 removed = 0;
    bool emptied = true;
    for (const QString& name : ListEntryNames(m_strPackageFolder)) {
        if (keepMarker && name == marker)
            continue;
        if (StopRequested())
            return false;
        quint64 removedInside = 0;
        const ProgressReport emptying = [&](quint64 done) {
            removedInside = done;
            ReportWork({WorkPhase::Emptying, m_strPackageFolder, removed + done, entries, false});
        };
        emptied = DeletePath(JoinPath(m_strPackageFolder, name), m_stop, emptying) && emptied;
        removed += removedInside + 1;
        ReportWork({WorkPhase::Emptying, m_strPackageFolder, qMin(removed, entries), entries, false});
    }
    return emptied && !StopRequested();
}

void CFerroloDlg::TellEarlierPartlyDeleted(const QString& folder)
{
    quint64 size = 0;
    int files = 0;
    MeasureFolder(folder, true, false, &size, nullptr, &files);
    // The marker that keeps the folder known as ours is no file of the earlier package.
    if (files > 0 && HoldsUnfinishedPackageMarker(folder))
        --files;
    m_bEarlierPartlyDeleted = true;
    MessageBox(LoadResourceString(IDS_EARLIER_PARTLY_DELETED).arg(files), kCaptionWarning,
               MessageIcon::Warning);
}

bool CFerroloDlg::EmptyPackageFolder(quint64 entries)
{
    // Emptying a large earlier package takes a while: it reports by entries and can be
    // stopped. A stopped emptying is no failure; what it left of the earlier package is told.
    const ProgressReport emptying = [this, entries](quint64 done) {
        ReportWork({WorkPhase::Emptying, m_strPackageFolder, done, entries, false});
    };
    const auto failed = [this] {
        if (!StopRequested())
            ShowError(LoadResourceString(IDS_DELETE_PACKAGE_FAILED));
        return false;
    };
    // The folder itself stays, so the run's lock on it stays valid. Its marker comes first: a
    // run killed while it empties leaves a folder that the next run knows as ours. A link in
    // the place of the folder is not looked through: only the link goes, and a real folder
    // takes its place.
    if (!IsLink(m_strPackageFolder)) {
        const bool hadLog = FolderHasEntry(m_strPackageFolder, QString::fromLatin1(kPackLogName));
        const bool marked = !m_bGlobal && MarkPackageFolder();
        if (marked && hadLog && entries > 0)
            --entries;  // the earlier log became the marker, which stays
        if (DeletePackageContent(marked, entries))
            return true;
        if (StopRequested() && !m_bGlobal)
            TellEarlierPartlyDeleted(m_strPackageFolder);
        return failed();
    }
    if (!DeleteFolderTree(m_strPackageFolder, m_stop, emptying))
        return failed();
    // Give the file system a moment to let go of the removed entry before the folder is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ErrorRecord failure;
    if (CreateFolderWithParents(m_strPackageFolder, &failure) != FolderCreation::Created) {
        ShowError(WithReasonBelow(LoadResourceString(IDS_CREATE_PACKAGE_FAILED), failure));
        return false;
    }
    if (m_bGlobal)
        return true;
    // The folder that took the link's place is the one the run fills.
    RecordRunStart(m_strPackageFolder, m_strSourceFolder);
    m_runLock.Release();
    return LockRunOn(m_strPackageFolder);
}

namespace {

// Removes `folder` when it is an empty folder; anything else stays as it is.
void RemoveEmptyFolder(const QString& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(ToFsPath(folder), error)))
        std::filesystem::remove(ToFsPath(folder), error);
}

// What a delete that failed left of `folder`: the folder, and how many of its entries are
// still there.
ErrorRecord LeftBehind(const QString& folder)
{
    quint64 size = 0;
    int folders = 0;
    int files = 0;
    MeasureFolder(folder, true, false, &size, &folders, &files);
    const int entries = folders + files;
    return ErrorRecord{QStringLiteral("cannot delete"), folder,
                       entries == 0   ? QStringLiteral("the folder itself could not be deleted")
                       : entries == 1 ? QStringLiteral("1 entry in it could not be deleted")
                                      : QStringLiteral("%1 entries in it could not be deleted").arg(entries)};
}

} // namespace

void CFerroloDlg::DeletePreparedFolder()
{
    m_leftBehind = ErrorRecord();
    // Reported by entries, and never stopped: this delete is what a stop asks for.
    const ProgressReport deleting = [this](quint64 done) {
        ReportWork({WorkPhase::Deleting, QString(), done, 0, false});
    };
    // The user is told what is left: they may have to remove it themselves.
    const auto leftBehind = [this](const QString& folder) {
        // A folder that someone else removed meanwhile left nothing.
        if (!PathExists(folder))
            return;
        m_leftBehind = LeftBehind(folder);
        ShowError(WithReasonBelow(LoadResourceString(IDS_PACKAGE_NOT_REMOVED), m_leftBehind));
    };
    const CStopToken& unstoppable = CStopToken::Never();
    if (!m_bGlobal) {
        if (m_earlierKeptBytes) {
            // The folder stays with its identity; only the run's own content goes.
            m_earlierKeptBytes.reset();
            m_bEarlierPutBack = PutEarlierContentBack(m_strPackageFolder, deleting);
            if (!m_bEarlierPutBack) {
                const QString aside = AsideFolderOf(m_strPackageFolder, AsideStage::Moving);
                ShowError(LoadResourceString(IDS_EARLIER_NOT_PUT_BACK).arg(DisplayPath(aside)));
            }
            return;
        }
        // What is left of the earlier package stays, as the user was told, in a folder that
        // stays known as ours.
        if (m_bEarlierPartlyDeleted)
            return;
        // A folder made later at this path is no longer the run's.
        if (DeletePath(m_strPackageFolder, unstoppable, deleting))
            DropRunRecord(m_strPackageFolder);
        else
            leftBehind(m_strPackageFolder);
        return;
    }
    // Only this run's own staging folder goes; the Package folder above it goes too when
    // nothing else is left in it.
    const QString staging =
        m_strPreparedFolder.isEmpty() ? m_strPackageFolder : m_strPreparedFolder;
    if (!DeleteFolderTree(staging, unstoppable, deleting))
        leftBehind(staging);
    const QString location = m_strPackageLocation;
    const QString packageRoot = JoinPath(location, QString::fromLatin1(kGlobalPackageFolderName));
    if (!location.isEmpty() && packageRoot != staging)
        RemoveEmptyFolder(packageRoot);
}
