// Creating the package folder, and what a failed creation means for the user. The outcomes
// are the cases the input checks tell apart; each leads to its own message (or none).
#pragma once

#include "pack/FolderRules.h"

#include <QString>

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

// The question a run asks, after the two emptying questions, before it empties `folder` when
// that holds Vantora sites and is no earlier package of `source`; empty when none is asked.
QString ForeignSitesQuestion(const QString& folder, const QString& source, bool globalStaging);

// The message number that refuses a run whose package folder has the creation `outcome`; 0
// when the folder was made or was there already.
unsigned CreationRefusal(FolderCreation outcome);

// Creates `path` with all missing parents. Anything already at `path` (even a file or a
// dangling link) gives AlreadyExists and is left unchanged; a part above it that exists but
// cannot be entered (a file, a dangling link) gives PathNotFound; a path that is no full path
// gives InvalidPath without touching the disk. On Failed, `failure` (when given) says why.
FolderCreation CreateFolderWithParents(const QString& path, ErrorRecord* failure = nullptr);
