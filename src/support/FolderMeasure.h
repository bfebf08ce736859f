// Measuring a folder: its size and counts, as the copy would take them, walked in parallel
// over its sub-folders; or, for a run's source, in the one walk that also records what the run
// decided to take of it. Paths as for FileSystem.h.
#pragma once

#include "platform/NativePath.h"
#include "support/ProgressReport.h"
#include "support/StopToken.h"
#include "support/TreeWalk.h"

#include <QStringList>

#include <functional>

class CWalkRecord;

#include <QtGlobal>

// Total size in bytes of the files below `path` (only its own files when `recurse` is
// false). With `quickDrive` and a file-system root, the space in use on that file system
// instead, counts 0. The result is false when the folder cannot be searched, when the entry
// measured last could not be read, or when `stop` said stop (asked per file); `progress`
// hears the files measured so far. A link counts as what it points to; a loop, a link that
// points nowhere, a pipe, a device or a socket counts nothing. Counts may be null.
bool MeasureFolder(const NativePath& path, bool recurse, bool quickDrive, quint64* size,
                   int* subFolderCount = nullptr, int* fileCount = nullptr,
                   const CStopToken& stop = CStopToken::Never(),
                   const ProgressReport& progress = ProgressReport());

// A run's decision on one entry of its source: whether it takes it (nothing below a folder it
// does not take is recorded), and the lines it notes about the entry.
struct EntryDecision {
    bool take = true;
    QStringList notes;
};

struct SourceMeasure {
    // Every file below the source as the walk takes it (what the decisions drop included).
    quint64 bytes = 0;
    quint64 files = 0;
    // The record could not be written: the run cannot go on from it.
    bool recordFailed = false;
};

// Measures the source at `root` as MeasureFolder does (with `recurse` and no quick drive), in
// one walk with `options`, and records into `record` what `decide` takes of it, `decide`
// asked once per entry in walk order. `lines`, when given, receives the warnings a copy from
// the record logs about the entries, in walk order: the notes, and the line of each entry
// taken that the walk left out. False as MeasureFolder is, and when the record cannot be
// written.
bool MeasureAndRecord(const NativePath& root, const WalkOptions& options,
                      const std::function<EntryDecision(const TreeEntry&)>& decide,
                      CWalkRecord& record, SourceMeasure& measured, QStringList* lines = nullptr,
                      const CStopToken& stop = CStopToken::Never(),
                      const ProgressReport& progress = ProgressReport());
