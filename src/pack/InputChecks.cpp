// The gate of both prepare commands: both folders given, the source there, and a package
// folder that exists and is empty, made or emptied with the user's double consent. A package
// folder that would take the volume or the source data with it is refused before anything on
// disk changes.
#include "pack/InputChecks.h"

#include "global/PackageArchive.h"
#include "pack/EarlierContent.h"
#include "pack/FerroloDlg.h"
#include "pack/FolderRules.h"
#include "pack/PackageRecords.h"
#include "pack/SiteDiscovery.h"
#include "platform/PathRules.h"
#include "support/ByteSize.h"
#include "support/CopiedFiles.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/FolderMeasure.h"
#include "support/Messages.h"

#include <filesystem>
#include <system_error>

FolderCreation FolderCreationOutcomeOf(const std::error_code& error)
{
    if (!error)
        return FolderCreation::Created;
#ifdef _WIN32
    // The Windows codes of the shell's folder creation, as the file API reports them.
    if (error.category() == std::system_category()) {
        switch (error.value()) {
        case 3:  // ERROR_PATH_NOT_FOUND
            return FolderCreation::PathNotFound;
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return FolderCreation::AlreadyExists;
        case 123:  // ERROR_INVALID_NAME
        case 161:  // ERROR_BAD_PATHNAME
        case 206:  // ERROR_FILENAME_EXCED_RANGE
            return FolderCreation::InvalidPath;
        default:
            break;
        }
    }
#endif
    if (error == std::errc::file_exists)
        return FolderCreation::AlreadyExists;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return FolderCreation::PathNotFound;
    if (error == std::errc::filename_too_long || error == std::errc::invalid_argument
        || error == std::errc::illegal_byte_sequence)
        return FolderCreation::InvalidPath;
    return FolderCreation::Failed;
}

unsigned CreationRefusal(FolderCreation outcome)
{
    switch (outcome) {
    case FolderCreation::Created:
    case FolderCreation::AlreadyExists:
        return 0;
    case FolderCreation::PathNotFound:
        return IDS_PACKAGE_PATH_NOT_FOUND;
    case FolderCreation::InvalidPath:
        return IDS_PACKAGE_PATH_INVALID;
    case FolderCreation::Failed:
        break;
    }
    return IDS_CREATE_PACKAGE_FAILED;
}

FolderCreation CreateFolderWithParents(const QString& path, ErrorRecord* failure)
{
    if (!IsFullFolderPath(path))
        return FolderCreation::InvalidPath;
    const std::filesystem::path target = ToFsPath(path);
    std::error_code error;
    // Whatever stands at the path is the caller's to judge; creating over it would only tell
    // "not a directory" for a file, which reads like a missing parent.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return FolderCreation::AlreadyExists;
    error.clear();
    std::filesystem::create_directories(target, error);
    const FolderCreation outcome = FolderCreationOutcomeOf(error);
    if (outcome == FolderCreation::Failed && failure)
        *failure = ErrorCodeRecord(QString(), path, error);
    // Nothing stood at the path itself, so "exists" speaks of a part above it that cannot be
    // entered, such as a dangling link.
    return outcome == FolderCreation::AlreadyExists ? FolderCreation::PathNotFound : outcome;
}

bool IsEarlierPackageOf(const QString& folder, const QString& source, bool globalStaging)
{
    return globalStaging || IsRecordedPackage(folder, source) || IsRecordedRun(folder, source);
}

namespace {

// The question before a folder that holds Vantora sites and is no earlier package of `source`
// is emptied: they may be somebody's only copy (two swapped arguments look just like this).
QString ForeignSitesQuestion(const QString& folder, const QString& source, bool globalStaging)
{
    if (FindSiteFolders(folder).empty() || IsEarlierPackageOf(folder, source, globalStaging))
        return QString();
    return LoadResourceString(IDS_FOREIGN_SITES).arg(DisplayPath(folder), DisplayPath(source));
}

} // namespace

EmptyingDecision DecideEmptying(const QString& folder, const QString& source, bool globalStaging)
{
    EmptyingDecision decision;
    if (!MeasureFolder(folder, true, true, &decision.bytes, &decision.folders, &decision.files))
        return decision;
    if (decision.bytes == 0) {
        decision.action = PackageFolderEmptying::Use;
        return decision;
    }
    decision.action = PackageFolderEmptying::Empty;
    // The questions name the folder and what would be lost, below their own texts.
    const int sites = static_cast<int>(FindSiteFolders(folder).size());
    const QString files = FormatCounted(decision.files, "file", "files");
    const QString folders = FormatCounted(decision.folders, "folder", "folders");
    const QString content =
        sites > 0 ? LoadResourceString(IDS_FOLDER_CONTENT_SITES)
                        .arg(files, folders, FormatCounted(sites, "Vantora site", "Vantora sites"))
                  : LoadResourceString(IDS_FOLDER_CONTENT).arg(files, folders);
    const QString stakes = QLatin1Char('\n') + folder + QLatin1Char('\n') + content;
    decision.questions = QStringList{LoadResourceString(IDS_PACKAGE_NOT_EMPTY) + stakes,
                                     LoadResourceString(IDS_CONFIRM_DELETE) + stakes};
    const QString foreign = ForeignSitesQuestion(folder, source, globalStaging);
    if (!foreign.isEmpty())
        decision.foreignSites = foreign + QLatin1Char('\n') + content;
    return decision;
}

ArchiveReplacement DecideArchiveReplacement(const QString& archive, const QString& source)
{
    ArchiveReplacement decision;
    if (archive.isEmpty())
        return decision;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(ToFsPath(archive), error))) {
        decision.action = ArchiveAction::Create;
    } else if (IsRecordedPackage(archive, source)) {
        decision.action = ArchiveAction::Replace;
    } else {
        decision.action = ArchiveAction::ReplaceAfterQuestion;
        decision.question = LoadResourceString(IDS_ARCHIVE_NOT_FROM_SOURCE).arg(DisplayPath(archive));
    }
    return decision;
}

bool CFerroloDlg::AcceptCreation(unsigned refusal, const ErrorRecord& failure)
{
    if (refusal == IDS_CREATE_PACKAGE_FAILED)
        ShowError(WithReasonBelow(LoadResourceString(refusal), failure));
    else if (refusal != 0)
        ShowError(LoadResourceString(refusal));
    return refusal == 0;
}

bool CFerroloDlg::CheckInputs()
{
    m_strPreparedFolder.clear();
    const QString location = m_bGlobal ? m_strPackageLocation : QString();
    if (const unsigned refusal = FolderRefusal(m_strSourceFolder, m_strPackageFolder, location)) {
        ShowError(LoadResourceString(refusal));
        return false;
    }

    // A Global run works in <location>/Package and <location>/Archive: the location is locked
    // before anything is made in it, so that a second run neither finds half a staging area
    // nor leaves an empty folder of its own in ours.
    if (m_bGlobal) {
        if (location.isEmpty()) {
            // No location field: the Package folder would hang right below the root.
            ShowError(LoadResourceString(IDS_PACKAGE_PATH_INVALID));
            return false;
        }
        ErrorRecord failure;
        if (!AcceptCreation(CreationRefusal(CreateFolderWithParents(location, &failure)), failure)
            || !LockRunOn(location) || !ConfirmArchiveReplacement())
            return false;
    }
    // Asked before anything is made: a No leaves everything as it was.
    if (!m_bGlobal && !ConfirmStrayAsideFolders())
        return false;
    ErrorRecord failure;
    const FolderCreation creation = CreateFolderWithParents(m_strPackageFolder, &failure);
    if (!AcceptCreation(CreationRefusal(creation), failure))
        return false;
    if (!m_bGlobal && !LockRunOn(m_strPackageFolder))
        return false;
    m_earlierKeptBytes.reset();
    m_bEarlierPartlyDeleted = false;
    // What a killed run of this user left beside the folder is settled before the folder is
    // judged: the earlier package goes back in, or the delete the user agreed to is finished.
    if (!m_bGlobal)
        SettleEarlierLeftover(m_strPackageFolder);
    if (creation == FolderCreation::AlreadyExists && !ConfirmAndEmptyPackageFolder())
        return false;
    // A folder made for the run is the run's from the start.
    if (creation == FolderCreation::Created && !m_bGlobal)
        RecordRunStart(m_strPackageFolder, m_strSourceFolder);

    m_strPreparedFolder = m_strPackageFolder;
    // A Global staging folder is known as ours by where it lies, and a marker in it would
    // end up in the archive.
    if (!m_bGlobal)
        MarkPackageFolder();
    return true;
}

bool CFerroloDlg::LockRunOn(const QString& folder)
{
    // The Global command checks its inputs twice under one lock.
    if (m_runLock.Folder() == folder)
        return true;
    switch (m_runLock.Acquire(folder)) {
    case CFolderLock::Result::Acquired:
        return true;
    case CFolderLock::Result::HeldElsewhere:
        ShowError(LoadResourceString(IDS_PACKED_BY_ANOTHER_RUN).arg(DisplayPath(folder)));
        return false;
    case CFolderLock::Result::Unavailable:
        break;
    }
    // What stands there and is no folder (a file, a dangling link) is judged by the checks
    // that follow; a folder that can not be locked is not packed without its lock.
    std::error_code error;
    if (!std::filesystem::is_directory(ToFsPath(folder), error))
        return true;
    ShowError(LoadResourceString(IDS_FOLDER_NOT_LOCKABLE).arg(DisplayPath(folder)));
    return false;
}

bool CFerroloDlg::ConfirmStrayAsideFolders()
{
    for (const QString& stray : FindEarlierLeftover(m_strPackageFolder).strays) {
        if (MessageBox(LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN).arg(DisplayPath(stray)),
                       kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo)
            != MessageAnswer::Yes)
            return false;
    }
    return true;
}

bool CFerroloDlg::ConfirmArchiveReplacement()
{
    const QString archive = PlanPackageArchive(m_strSourceFolder, m_strPackageFolder).archivePath;
    // The Global command checks its inputs twice: a question answered once is not asked again.
    if (archive == m_strArchiveToReplace)
        return true;
    const ArchiveReplacement replacement = DecideArchiveReplacement(archive, m_strSourceFolder);
    if (replacement.action != ArchiveAction::ReplaceAfterQuestion)
        return true;
    if (MessageBox(replacement.question, kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo)
        != MessageAnswer::Yes)
        return false;
    m_strArchiveToReplace = archive;
    return true;
}

void CFerroloDlg::ReadEarlierCopies()
{
    if (m_bFullCopy)
        return;
    auto files = std::make_unique<CCopiedFiles>();
    if (!ReadCopiedFiles(m_strPackageFolder, m_strSourceFolder, *files))
        return;
    // Setting the earlier package aside renames its top entries, which moves their
    // status-change time: they are proven unchanged now, before that.
    files->Restate(SoleFileStatesBelow(m_strPackageFolder), CCopiedFiles::Scope::TopLevel,
                   CCopiedFiles::ChangeTime::MustMatch);
    m_earlierCopies = std::move(files);
}

bool CFerroloDlg::ConfirmAndEmptyPackageFolder()
{
    // Something of that name exists. A file in its place cannot be measured and ends the
    // check without a word; an empty folder (or one holding only empty entries) is used as
    // it is.
    m_earlierCopies.reset();
    const EmptyingDecision emptying = DecideEmptying(m_strPackageFolder, m_strSourceFolder, m_bGlobal);
    if (emptying.action == PackageFolderEmptying::Unreadable)
        return false;
    // From here on the folder is the run's: a run killed while it is emptied or filled leaves
    // a folder that the next run of this source knows as its own.
    const auto takeFolder = [this] {
        if (!m_bGlobal)
            RecordRunStart(m_strPackageFolder, m_strSourceFolder);
    };
    if (emptying.action == PackageFolderEmptying::Use) {
        takeFolder();
        return true;
    }
    for (const QString& question : emptying.questions) {
        if (MessageBox(question, kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo)
            != MessageAnswer::Yes)
            return false;
    }
    if (!emptying.foreignSites.isEmpty()
        && m_host.AskToEmptyForeignSites(emptying.foreignSites, m_strPackageFolder) != MessageAnswer::Yes)
        return false;
    takeFolder();
    // The earlier package is kept whole until the new one is complete, where renames on its
    // file system allow it. A link in the place of the folder keeps nothing of ours: only the
    // link goes.
    if (!m_bGlobal && !IsLink(m_strPackageFolder)) {
        ReadEarlierCopies();
        if (MoveEarlierContentAside(m_strPackageFolder)) {
            // What the record proved of the top entries before their rename holds aside.
            if (m_earlierCopies)
                m_earlierCopies->Restate(
                    SoleFileStatesBelow(AsideFolderOf(m_strPackageFolder, AsideStage::Kept)),
                    CCopiedFiles::Scope::TopLevel, CCopiedFiles::ChangeTime::TakeNew);
            m_earlierKeptBytes = emptying.bytes;
            return true;
        }
        m_earlierCopies.reset();
    }
    return EmptyPackageFolder(quint64(emptying.files) + quint64(emptying.folders));
}
