#include "pack/EarlierContent.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <filesystem>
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

// The aside folder that holds earlier content to put back or delete: Kept, else Discarded;
// empty when there is none.
QString KeptOrDiscardedFolder(const QString& packageFolder)
{
    for (const AsideStage stage : {AsideStage::Kept, AsideStage::Discarded}) {
        const QString folder = AsideFolderOf(packageFolder, stage);
        if (IsFolder(folder))
            return folder;
    }
    return QString();
}

} // namespace

QString AsideFolderOf(const QString& packageFolder, AsideStage stage)
{
    return JoinPath(ParentFolder(packageFolder), QLatin1Char('.') + LastPathComponent(packageFolder)
                                                     + QStringLiteral(".ferrolo-")
                                                     + StageSuffix(stage));
}

bool MoveEarlierContentAside(const QString& packageFolder)
{
    const QString moving = AsideFolderOf(packageFolder, AsideStage::Moving);
    const QString kept = AsideFolderOf(packageFolder, AsideStage::Kept);
    // Whatever stands at these names is no stage of ours to build on.
    if (PathExists(kept) || PathExists(AsideFolderOf(packageFolder, AsideStage::Discarded)))
        return false;
    std::error_code error;
    if (!std::filesystem::create_directory(ToFsPath(moving), error) || error)
        return false;
    if (!RenameEntries(packageFolder, moving) || !RenamePath(moving, kept)) {
        MoveBack(moving, packageFolder);
        return false;
    }
    return true;
}

bool PutEarlierContentBack(const QString& packageFolder, const ProgressReport& progress)
{
    const QString aside = KeptOrDiscardedFolder(packageFolder);
    if (aside.isEmpty())
        return true;
    EmptyFolder(packageFolder, CStopToken::Never(), progress);
    // From here on the package folder holds earlier content only: a run killed while the
    // entries go back has the next one move the rest, deleting nothing.
    const QString moving = AsideFolderOf(packageFolder, AsideStage::Moving);
    if (!RenamePath(aside, moving))
        return false;
    return MoveBack(moving, packageFolder);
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
    return DeleteFolderTree(discarded, stop, progress);
}

bool HasEarlierContentKept(const QString& packageFolder)
{
    return IsFolder(AsideFolderOf(packageFolder, AsideStage::Kept));
}

EarlierLeftover SettleEarlierLeftover(const QString& packageFolder)
{
    const QString moving = AsideFolderOf(packageFolder, AsideStage::Moving);
    const QString kept = AsideFolderOf(packageFolder, AsideStage::Kept);
    const QString discarded = AsideFolderOf(packageFolder, AsideStage::Discarded);
    // Killed while renaming: nothing new was written yet, and every entry is in one place.
    if (IsFolder(moving))
        return MoveBack(moving, packageFolder) ? EarlierLeftover::PutBack : EarlierLeftover::Unsettled;
    // Killed while the new package was made: it was unfinished, the earlier one is whole.
    if (IsFolder(kept))
        return PutEarlierContentBack(packageFolder) ? EarlierLeftover::PutBack
                                                    : EarlierLeftover::Unsettled;
    // Killed while the earlier content was deleted: the user had agreed to that.
    if (IsFolder(discarded))
        return DeleteFolderTree(discarded) ? EarlierLeftover::Deleted : EarlierLeftover::Unsettled;
    return EarlierLeftover::None;
}
