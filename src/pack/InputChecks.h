// Creating the package folder, and what a failed creation means for the user. The outcomes
// are the cases the input checks tell apart; each leads to its own message (or none).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <system_error>

struct ErrorRecord;

enum class FolderCreation {
    Created,        // the folder was made, with every missing parent
    AlreadyExists,  // something of that name is there already (a folder, or a file in its place)
    PathNotFound,   // a part of the path cannot be reached: a parent is missing or is no folder
    InvalidPath,    // not a full path, a character the file system refuses, or too long
    Failed,         // any other reason: no permission, a read-only file system, ...
};

// The outcome that the error of a failed creation stands for (Created for no error). Pure:
// looks at the error only.
FolderCreation FolderCreationOutcomeOf(const std::error_code& error);

// True when `folder` is an earlier package of this program from `source`: a Global staging
// folder (known by where it lies), a folder a run recorded as packed from `source`, or the
// folder of a run from `source` that this user's record shows under way (a killed run's). A
// folder that only looks like one (a received package, a marker line in its PackLog.txt) is
// not: it may be the only copy of somebody's survey.
bool IsEarlierPackageOf(const QString& folder, const QString& source, bool globalStaging);

// What a run does with a package folder that is there already, decided before anything
// changes: the run carries it out, the dry run reports it.
enum class PackageFolderEmptying {
    Unreadable,  // it cannot be measured as a folder (a file in its place): the run ends there
    Use,         // it holds no data (nothing, or only empty entries): used as it is
    Empty,       // emptied once each of its questions is answered Yes
};

struct EmptyingDecision {
    PackageFolderEmptying action = PackageFolderEmptying::Unreadable;
    quint64 bytes = 0;  // what the folder holds
    int files = 0;
    int folders = 0;
    // Empty: the two emptying questions as the run asks them, each with the folder and what
    // it holds below its own text.
    QStringList questions;
    // Empty: the question after them when the folder holds Vantora sites and is no earlier
    // package of the source, with what it holds below it; empty when none is asked.
    QString foreignSites;
};

// Measures `folder`, the package folder of a run from `source`, and decides whether it is
// used as it is or emptied, and after which questions.
EmptyingDecision DecideEmptying(const QString& folder, const QString& source, bool globalStaging);

// What a Global run does at its archive path.
enum class ArchiveAction {
    None,                  // no archive path (or, in a report, an ordinary run or one not reached)
    Create,                // nothing there yet
    Replace,               // an archive a run of this source made: replaced without a question
    ReplaceAfterQuestion,  // anything else: replaced only when the question is answered Yes
};

struct ArchiveReplacement {
    ArchiveAction action = ArchiveAction::None;
    QString question;  // ReplaceAfterQuestion: the question the run asks; empty otherwise
};

// Decides what a Global run from `source` does with whatever stands at `archive`: two sources
// of one name write the same archive, and only the one of this source goes without a question.
ArchiveReplacement DecideArchiveReplacement(const QString& archive, const QString& source);

// The message number that refuses a run whose package folder has the creation `outcome`; 0
// when the folder was made or was there already.
unsigned CreationRefusal(FolderCreation outcome);

// Creates `path` with all missing parents. Anything already at `path` (even a file or a
// dangling link) gives AlreadyExists and is left unchanged; a part above it that exists but
// cannot be entered (a file, a dangling link) gives PathNotFound; a path that is no full path
// gives InvalidPath without touching the disk. On Failed, `failure` (when given) says why.
FolderCreation CreateFolderWithParents(const QString& path, ErrorRecord* failure = nullptr);
