// The rule of the space check, shared by the run and the preflight.
#pragma once

#include <QtGlobal>

// True when a data set of `dataSetBytes` fits into `availableBytes`: strictly smaller, with no
// margin, both compared as signed 64-bit counts.
bool FitsInFreeSpace(quint64 dataSetBytes, quint64 availableBytes);
