// Copying a folder tree as the walk sees it: folders are made in walk order by the walking
// thread, files are copied by a small pool of workers (one file per task, a bounded queue, so
// memory stays flat however many files there are), links arrive as their content, and every
// call back to the caller (filter, left-out entries, progress) comes from the walking thread
// in walk order, so what a caller logs does not depend on the workers' timing (files that a
// worker found gone or changing are told at the end of the copy, in walk order among them).
#pragma once

#include "support/CopiedFiles.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"
#include "support/TreeWalk.h"

#include <QString>

#include <functional>

class CContentDigests;
class CCopiedFiles;
class CWalkRecord;
struct ErrorRecord;

struct TreeCopyRules {
    // Whether an entry (folder or file) goes into the copy; a folder left out here is not
    // entered. Unset: everything goes.
    std::function<bool(const TreeEntry&)> keep;
    // Every kept folder and file, in walk order, before it is made or copied; false fails the
    // copy. Unset: nobody is told.
    std::function<bool(const TreeEntry&)> listed;
    // Whether a kept entry is written into the destination: a folder made, a file copied. A
    // file not copied is only listed, yet counts in the totals as taken; nothing below a
    // folder not made is written. Unset: everything kept is written.
    std::function<bool(const TreeEntry&)> copyContent;
    // An entry the copy leaves out for a reason of its own (loop, link pointing nowhere,
    // pipe, device, socket, an entry gone since its folder was listed (IsVanished), a file
    // that something other than a file of the source took the place of since the walk looked
    // at it (Replaced), and with `leaveOutUnreadable` an entry that cannot be read).
    std::function<void(const TreeEntry&)> leftOut;
    // A file that changed while it was copied, and again while it was copied once more (the
    // copy holds what that second read found), or that another file of the source took the
    // place of after the walk (the copy holds that file). Unset: nobody is told.
    std::function<void(const TreeEntry&)> changed;
    // A line the decisions of a recorded walk noted (see CopyRecordedTree), in walk order
    // among the entries. Unset: nobody is told.
    std::function<void(const QString&)> noted;
    // The source folder's own entries were read: `count` of them follow.
    std::function<void(int count)> rootListed;
    // Before each of the source folder's own entries is handled, kept or not.
    std::function<void(const TreeEntry&)> topEntry;
    // Hears the bytes copied so far, after every file and every large block.
    ProgressReport progress;
    // True: a file or folder that cannot be read is left out and the copy goes on (the copy
    // is then done by the walking thread alone). False: it fails the copy, unless it was
    // only gone (deleted or renamed meanwhile), which is left out either way.
    bool leaveOutUnreadable = false;
    // Worker threads copying files; 1 copies on the walking thread.
    int workers = 1;
    // When set, every file is hashed while it is copied and its digest recorded here, so that
    // a checksum list need not read it again (on Windows, whose copy is the system's own,
    // nothing is recorded).
    CContentDigests* digests = nullptr;
    // Entries in the order of their names as Windows lists them, so that the order does not
    // depend on the file system.
    bool sortByName = false;
    // A re-pack's earlier package: a file whose record proves it unchanged on both sides is
    // linked from there instead of copied (see CopiedFiles.h), its digest recorded in
    // `digests` when the record holds one. Unset, and on Windows: every file is copied.
    const EarlierCopy* earlier = nullptr;
    // When set, hears every file put into the destination as it was read (copied steady or
    // linked) with the state the copy left it in: what the next re-pack decides from. On
    // Windows nothing is recorded.
    CCopiedFiles* record = nullptr;
};

enum class TreeCopyEnd { Copied, Failed, Stopped };

struct TreeCopyTotals {
    quint64 files = 0;
    quint64 bytes = 0;
    // Of those, the files taken from the earlier package (see TreeCopyRules::earlier).
    quint64 keptFiles = 0;
    quint64 keptBytes = 0;
};

// Copies the content of the folder `source` into the folder `destination` (which must
// exist; folders already there are merged into, files replaced). Failed at the first file
// or folder that cannot be written (or read, see the rules); the rest is then not copied.
// A file or folder that another program removes while the copy runs is left out, never a
// failure: one changing entry does not decide the copy. So is a file that a link, a folder
// or a pipe took the place of after the walk looked at it: a file is opened without following
// a link the walk did not follow, and must be the file the walk saw; another file in its
// place is copied as it is, as a file that changed. A file that changes while it is read
// is read once more, and taken as that read found it when it changed again (`changed`).
// Stopped when `stop` said stop (asked per entry and per large block; workers end after
// their block). `copied`, when given, receives the files and bytes taken: copied, linked
// from the earlier package, or only listed; progress counts a linked file's bytes as done. `failure`, when given, receives on Failed the first failure: the source's entry
// that could not be read ("cannot read") or the destination's that could not be written
// ("cannot write", "cannot create"), with the system's reason.
TreeCopyEnd CopyTree(const NativePath& source, const NativePath& destination,
                     const TreeCopyRules& rules, const CStopToken& stop = CStopToken::Never(),
                     TreeCopyTotals* copied = nullptr, ErrorRecord* failure = nullptr);

// The copy as CopyTree makes it, of the entries `record` holds (see WalkRecord.h) instead of a
// new walk of `source`: the measure of a run walked the source once and decided what it takes
// (`rules.keep` is not asked). Every file is still opened relative to its folder and must be
// the file the walk saw; a folder or file that is gone or replaced since is left out.
TreeCopyEnd CopyRecordedTree(CWalkRecord& record, const NativePath& source,
                             const NativePath& destination, const TreeCopyRules& rules,
                             const CStopToken& stop = CStopToken::Never(),
                             TreeCopyTotals* copied = nullptr, ErrorRecord* failure = nullptr);

// The number of workers for a copy that may use every core the process may run on (Qt 6 counts
// those; Qt 5 every core of the machine): two per core (making a file and setting its time
// wait on the file system's locks and journal about as long as they compute), at most eight.
// Measured on 100,000 files of 2 KiB in folders of 1,000: on two cores four workers copy 28 %
// faster than two, and eight as fast as four; with 15 cores eight copy 17 % faster than four.
int CopyWorkerCount();
