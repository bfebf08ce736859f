// The rule of the space check, shared by the run and the preflight.
#pragma once

#include <QtGlobal>

// True when a data set of `dataSetBytes` fits into `availableBytes`: strictly smaller, with no
// margin, both compared as signed 64-bit counts.
bool FitsInFreeSpace(quint64 dataSetBytes, quint64 availableBytes);

// True when a data set of `dataSetBytes` fits into `availableBytes` with an earlier package
// still kept on the same file system: the data set and a margin (a twentieth of it, at least
// 64 MiB) for what the run writes beside the copy and what others write meanwhile.
bool FitsBesideEarlierPackage(quint64 dataSetBytes, quint64 availableBytes);
