// The end records of a zip archive, the plain one and the Zip64 end record with its locator,
// read as every reader must find them: the archive reader reads them here, and so does the
// writer when it checks what it wrote.
#pragma once

#include "global/ZipInput.h"

#include <QString>
#include <QtGlobal>

// Where the central directory lies, as the end records say.
struct ZipDirectoryEnd {
    quint64 position = 0;  // where the record that the central directory must end at begins
    quint64 entryCount = 0;
    quint64 directorySize = 0;
    quint64 directoryOffset = 0;
};

// Reads the end record `record` (its fixed part, kEndRecordSize bytes) that begins at
// `position` of `input`, and the Zip64 end record and locator right before it when the end
// record asks for them or a locator lies there: some readers take one that is there even when
// the end record does not ask for it. False, with `problem` saying why, when a record spans
// disks, its counts disagree, or the Zip64 records are missing, misplaced or disagree with the
// end record.
bool ReadZipDirectoryEnd(IZipInput& input, const char* record, quint64 position,
                         ZipDirectoryEnd& end, QString& problem);
