// The rule of the space check, shared by the run and the preflight.
#pragma once

#include "global/SourceEntryJudge.h"
#include "support/ErrorRecord.h"
#include "support/FolderMeasure.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// True when a data set of `dataSetBytes` fits into `availableBytes`: strictly smaller, with no
// margin, both compared as signed 64-bit counts.
bool FitsInFreeSpace(quint64 dataSetBytes, quint64 availableBytes);

// True when a data set of `dataSetBytes` fits into `availableBytes` with an earlier package
// still kept on the same file system: the data set and a margin (a twentieth of it, at least
// 64 MiB) for what the run writes beside the copy and what others write meanwhile.
bool FitsBesideEarlierPackage(quint64 dataSetBytes, quint64 availableBytes);

// The one walk of a run's source, for the run and the dry run alike: measures the data set for
// the space check and records into `record` what the run takes of it, each entry decided by
// CSourceEntryJudge as the run's package folder `packageFolder` needs. For the dry run,
// `judged` (when set) hears every decision and `lines` (when given) receives the warnings the
// copy will log. As MeasureAndRecord.
bool MeasureRunSource(const QString& sourceFolder, const QString& packageFolder, bool global,
                      CWalkRecord& record, SourceMeasure& measured, const CStopToken& stop,
                      const ProgressReport& progress,
                      const std::function<void(const SourceEntryDecision&)>& judged = {},
                      QStringList* lines = nullptr);

// The failure of a run whose record of its source cannot be written.
ErrorRecord SourceRecordFailure(const QString& sourceFolder);
