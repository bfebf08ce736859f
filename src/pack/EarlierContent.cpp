#include "pack/EarlierContent.h"

#include "pack/PackageRecords.h"
#include "platform/FileIdentity.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

QString StageSuffix(AsideStage stage)
{
    switch (stage) {
    case AsideStage::Moving:
        return QStringLiteral("moving");
    case AsideStage::Kept:
        return QStringLiteral("earlier");
    case AsideStage::Discarded:
        break;
    }
    return QStringLiteral("discard");
}

bool IsFolder(const QString& path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(ToFsPath(path), error));
}

// Renames every entry of `from` into `to`; true when all went. One that cannot go stays, and
// the others still go.
bool RenameEntries(const QString& from, const QString& to)
{
    bool allMoved = true;
    for (const QString& name : ListEntryNames(from))
        allMoved = RenamePath(JoinPath(from, name), JoinPath(to, name)) && allMoved;
    return allMoved;
}

// Removes `folder` when it is empty; true when it is gone.
bool RemoveIfEmpty(const QString& folder)
{
    std::error_code error;
    std::filesystem::remove(ToFsPath(folder), error);
    return !PathExists(folder);
}

// Moves the entries of `aside` back into `packageFolder` and removes `aside`; true when it is
// gone.
bool MoveBack(const QString& aside, const QString& packageFolder)
{
    RenameEntries(aside, packageFolder);
    return RemoveIfEmpty(aside);
}

} // namespace

QString AsideFolderOf(const QString& packageFolder, AsideStage stage)
{
    return JoinPath(ParentFolder(packageFolder), QLatin1Char('.') + LastPathComponent(packageFolder)
                                                     + QLatin1String(kTemporaryNameMark)
                                                     + StageSuffix(stage));
}

bool MoveEarlierContentAside(const QString& packageFolder)
{
    const QString moving = AsideFolderOf(packageFolder, AsideStage::Moving);
    const QString kept = AsideFolderOf(packageFolder, AsideStage::Kept);
    // Whatever stands at these names is no stage of ours to build on.
    for (const AsideStage stage : {AsideStage::Moving, AsideStage::Kept, AsideStage::Discarded}) {
        if (PathExists(AsideFolderOf(packageFolder, stage)))
            return false;
    }
    // Recorded before the folder is made, and again once it is there to be named by its
    // identity: a killed run's folder is always one its record accounts for.
    RecordRunAside(packageFolder, RecordedAside::Moving);
    std::error_code error;
    if (!std::filesystem::create_directory(ToFsPath(moving), error) || error) {
        RecordRunAside(packageFolder, RecordedAside::None);
        return false;
    }
    const FileIdentity aside = IdentityOf(moving);
    RecordRunAside(packageFolder, RecordedAside::Moving, aside);
    if (!RenameEntries(packageFolder, moving) || !RenamePath(moving, kept)) {
        if (MoveBack(moving, packageFolder))
            RecordRunAside(packageFolder, RecordedAside::None);
        return false;
    }
    RecordRunAside(packageFolder, RecordedAside::Kept, aside);
    return true;
}

namespace {

// Puts the content of `aside` (Kept or Discarded stage) back into `packageFolder`, whose own
// content is deleted first; see PutEarlierContentBack.
bool PutBackFrom(const QString& aside, AsideStage stage, const QString& packageFolder,
                 const ProgressReport& progress)
{
    EmptyFolder(packageFolder, CStopToken::Never(), progress);
    // From here on the package folder holds earlier content only: a run killed while the
    // entries go back has the next one move the rest, deleting nothing.
    const QString moving = AsideFolderOf(packageFolder, AsideStage::Moving);
    RecordRunAside(packageFolder, RecordedAside::Moving, IdentityOf(aside));
    if (!RenamePath(aside, moving) || !MoveBack(moving, packageFolder))
        return false;
    // Whole again, the folder is what it was before the run; what is left of content that was
    // being deleted stays the run's to delete.
    if (stage == AsideStage::Kept)
        DropRunRecord(packageFolder);
    else
        RecordRunAside(packageFolder, RecordedAside::None);
    return true;
}

} // namespace

bool PutEarlierContentBack(const QString& packageFolder, const ProgressReport& progress)
{
    for (const AsideStage stage : {AsideStage::Kept, AsideStage::Discarded}) {
        const QString aside = AsideFolderOf(packageFolder, stage);
        if (IsFolder(aside))
            return PutBackFrom(aside, stage, packageFolder, progress);
    }
    return true;
}

bool DiscardEarlierContent(const QString& packageFolder, const CStopToken& stop,
                           const ProgressReport& progress)
{
    const QString kept = AsideFolderOf(packageFolder, AsideStage::Kept);
    const QString discarded = AsideFolderOf(packageFolder, AsideStage::Discarded);
    if (IsFolder(kept) && !RenamePath(kept, discarded))
        return false;
    if (!IsFolder(discarded))
        return true;
    if (!DeleteFolderTree(discarded, stop, progress))
        return false;
    // The record names no folder beside the package any more: one made later at that name
    // (with the number the deleted one had) is no leftover of this run. Once the package
    // itself is recorded as made, that record speaks for the folder and the run's goes.
    const std::optional<RunRecord> run = RecordedRunOf(packageFolder);
    if (run && IsRecordedPackage(packageFolder, run->source))
        DropRunRecord(packageFolder);
    else
        RecordRunAside(packageFolder, RecordedAside::None);
    return true;
}

namespace {

// True when `folder` is a folder with nothing in it.
bool IsEmptyFolder(const QString& folder)
{
    return IsFolder(folder) && ListEntryNames(folder).isEmpty();
}

// True when `folder`, at the aside name of `stage`, is the aside folder that `record` names.
bool IsRecordedAside(const RunRecord& record, const QString& folder, AsideStage stage)
{
    if (record.asideIdentity.known)
        return IdentityOf(folder) == record.asideIdentity;
    // Killed between the record and the identity that follows it: the folder was just made,
    // and nothing was moved into it yet.
    return record.aside == RecordedAside::Moving && stage == AsideStage::Moving
           && IsEmptyFolder(folder);
}

} // namespace

EarlierLeftoverFindings FindEarlierLeftover(const QString& packageFolder)
{
    EarlierLeftoverFindings found;
    const std::optional<RunRecord> record = RecordedRunOf(packageFolder);
    const bool recordHolds = record && record->aside != RecordedAside::None
                             && record->packageIdentity == IdentityOf(packageFolder);
    for (const AsideStage stage : {AsideStage::Moving, AsideStage::Kept, AsideStage::Discarded}) {
        const QString folder = AsideFolderOf(packageFolder, stage);
        if (!IsFolder(folder))
            continue;
        if (recordHolds && found.recorded.isEmpty() && IsRecordedAside(*record, folder, stage)) {
            found.recorded = folder;
            found.stage = stage;
            found.settling =
                stage == AsideStage::Discarded ? EarlierLeftover::Deleted : EarlierLeftover::PutBack;
        } else {
            found.strays.append(folder);
        }
    }
    return found;
}

EarlierLeftover SettleEarlierLeftover(const QString& packageFolder)
{
    const std::optional<RunRecord> record = RecordedRunOf(packageFolder);
    if (!record)
        return EarlierLeftover::None;
    // A record of a folder that is no longer there, or was made anew, speaks of nothing here.
    if (record->packageIdentity != IdentityOf(packageFolder)) {
        DropRunRecord(packageFolder);
        return EarlierLeftover::None;
    }
    const EarlierLeftoverFindings found = FindEarlierLeftover(packageFolder);
    if (found.recorded.isEmpty()) {
        // The aside folder is gone: its content went back (or never left), or it was deleted
        // as agreed and the folder holds the run's own package.
        if (record->aside == RecordedAside::Moving)
            DropRunRecord(packageFolder);
        else if (record->aside == RecordedAside::Kept)
            RecordRunAside(packageFolder, RecordedAside::None);
        return EarlierLeftover::None;
    }
    switch (found.stage) {
    case AsideStage::Moving:
        // Killed while renaming: nothing new was written yet, and every entry is in one place.
        if (!MoveBack(found.recorded, packageFolder))
            return EarlierLeftover::Unsettled;
        DropRunRecord(packageFolder);
        return EarlierLeftover::PutBack;
    case AsideStage::Kept:
        // Killed while the new package was made: it was unfinished, the earlier one is whole.
        return PutBackFrom(found.recorded, AsideStage::Kept, packageFolder, ProgressReport())
                   ? EarlierLeftover::PutBack
                   : EarlierLeftover::Unsettled;
    case AsideStage::Discarded:
        break;
    }
    // Killed while the earlier content was deleted: the user had agreed to that, and the
    // folder holds the run's own package.
    if (!DeleteFolderTree(found.recorded))
        return EarlierLeftover::Unsettled;
    RecordRunAside(packageFolder, RecordedAside::None);
    return EarlierLeftover::Deleted;
}
