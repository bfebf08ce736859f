// The content of an earlier package, kept whole while a run makes the new package in its
// folder. The entries are renamed into a hidden folder beside the package folder (never
// copied, and never into the package, where a copy or an archive would take them); the
// package folder itself stays, with its lock and its identity. The new package complete, the
// kept content is deleted; a run that stops or fails puts it back.
//
// The stage is in the aside folder's name, so that the next run can finish what a killed run
// left: ".<name>.ferrolo-moving" while entries are renamed into it (the package folder holds
// the rest and nothing new yet: all of it goes back), ".<name>.ferrolo-earlier" while the new
// package is made (the package folder holds only the unfinished new package: it is deleted
// and the earlier content goes back), ".<name>.ferrolo-discard" once the earlier content is
// being deleted (with the user's consent: the deletion is finished).
#pragma once

#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QString>

enum class AsideStage { Moving, Kept, Discarded };

// The folder beside `packageFolder` that holds its earlier content at `stage`.
QString AsideFolderOf(const QString& packageFolder, AsideStage stage);

// Renames every entry of `packageFolder` into a new aside folder beside it, which then takes
// the Kept stage. True when the package folder is empty and all its content kept; false when a
// rename is not possible (another file system, no right to write beside the folder, an entry
// of the aside name there already): what moved is put back then and nothing is lost.
bool MoveEarlierContentAside(const QString& packageFolder);

// Puts the earlier content (Kept or Discarded stage) back into `packageFolder`: whatever the
// package folder holds is deleted first (the run's own new content, never stopped; `progress`
// hears the entries deleted), then the kept entries are renamed back. True when the aside
// folder is gone; false leaves in it what could not go back, for the next run to settle.
bool PutEarlierContentBack(const QString& packageFolder,
                           const ProgressReport& progress = ProgressReport());

// Deletes the kept earlier content: it takes the Discarded stage first, so that a run killed
// during the delete has the next run finish it. True when it is gone; false when `stop` ended
// the delete (asked per entry) or an entry could not be deleted: the rest stays in the
// Discarded stage. `progress` hears the entries deleted so far.
bool DiscardEarlierContent(const QString& packageFolder,
                           const CStopToken& stop = CStopToken::Never(),
                           const ProgressReport& progress = ProgressReport());

// True when earlier content of `packageFolder` is kept aside at the Kept stage.
bool HasEarlierContentKept(const QString& packageFolder);

// What the next run did with what a killed run left beside its package folder.
enum class EarlierLeftover {
    None,      // nothing was left
    PutBack,   // the earlier content went back into the package folder (Moving, Kept)
    Deleted,   // the earlier content that was being deleted is gone (Discarded)
    Unsettled, // something stays beside the package folder that could not be settled
};

// Settles what a run killed with earlier content aside left beside `packageFolder` (see the
// stages above). Called with the run's lock on the package folder held. Never stopped.
EarlierLeftover SettleEarlierLeftover(const QString& packageFolder);
