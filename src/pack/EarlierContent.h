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
// being deleted (with the user's consent: the deletion is finished). The name says how far a
// run came, but only the run's record (pack/PackageRecords) says that the folder is the
// user's own run's: the record names the package folder and the aside folder by identity and
// is written before the aside folder is made. A folder of such a name that no record accounts
// for (a copied tree, a folder of the user's) is never moved or deleted.
#pragma once

#include "support/ProgressReport.h"
#include "support/StopToken.h"

#include <QString>
#include <QStringList>

enum class AsideStage { Moving, Kept, Discarded };

// The folder beside `packageFolder` that holds its earlier content at `stage`.
QString AsideFolderOf(const QString& packageFolder, AsideStage stage);

// Renames every entry of `packageFolder` into a new aside folder beside it, which then takes
// the Kept stage; each stage is recorded in the run's record (see RecordRunStart) before the
// folder takes it. True when the package folder is empty and all its content kept; false when
// a rename is not possible (another file system, no right to write beside the folder, an entry
// of an aside name there already): what moved is put back then and nothing is lost.
bool MoveEarlierContentAside(const QString& packageFolder);

// Puts the earlier content (Kept or Discarded stage) back into `packageFolder`: whatever the
// package folder holds is deleted first (the run's own new content, never stopped; `progress`
// hears the entries deleted), then the kept entries are renamed back. True when the aside
// folder is gone; the run's record is dropped then (the folder holds what it held before the
// run), or, for content that was being deleted, kept (what is left is the run's to delete).
// False leaves in the aside folder what could not go back, for the next run to settle.
bool PutEarlierContentBack(const QString& packageFolder,
                           const ProgressReport& progress = ProgressReport());

// Deletes the kept earlier content: it takes the Discarded stage first, so that a run killed
// during the delete has the next run finish it. True when it is gone; false when `stop` ended
// the delete (asked per entry) or an entry could not be deleted: the rest stays in the
// Discarded stage. `progress` hears the entries deleted so far.
bool DiscardEarlierContent(const QString& packageFolder,
                           const CStopToken& stop = CStopToken::Never(),
                           const ProgressReport& progress = ProgressReport());

// What the next run did with what a killed run left beside its package folder.
enum class EarlierLeftover {
    None,      // nothing of this user's runs was left
    PutBack,   // the earlier content went back into the package folder (Moving, Kept)
    Deleted,   // the earlier content that was being deleted is gone (Discarded)
    Unsettled, // something stays beside the package folder that could not be settled
};

// What lies beside a package folder at the aside names.
struct EarlierLeftoverFindings {
    // The aside folder that this user's record of a run into the package folder accounts for
    // (the package folder and the aside folder the ones recorded), at the stage of its name;
    // empty when there is none.
    QString recorded;
    AsideStage stage = AsideStage::Moving;
    // What settling it does: PutBack or Deleted (None when nothing is recorded).
    EarlierLeftover settling = EarlierLeftover::None;
    // The other folders of an aside name: no run of this user left them, or not beside this
    // very package folder. They are never moved or deleted.
    QStringList strays;
};

// Looks at the aside names beside `packageFolder` and at the record of the run into it.
// Changes nothing.
EarlierLeftoverFindings FindEarlierLeftover(const QString& packageFolder);

// Settles what a run killed with earlier content aside left beside `packageFolder` (see the
// stages above), when the run's record accounts for it; strays stay as they are. A record
// whose aside folder is gone is dropped (the content went back, or never left) or, when the
// earlier content was being deleted, kept as the record of the run's own package. Called with
// the run's lock on the package folder held. Never stopped.
EarlierLeftover SettleEarlierLeftover(const QString& packageFolder);
