// Records written one after another and read back in the same order, held in memory while
// they are few and in a nameless temporary file once they grow, so that memory stays flat
// however many records a walk of a large tree writes.
#pragma once

#include "platform/NativeFile.h"

#include <QByteArray>

class CSpooledBytes {
public:
    // Appends `bytes`; false when the file behind cannot be written (then and from then on).
    bool Append(const QByteArray& bytes);

    // Reading: from the first byte on. False when what was written cannot be read back.
    bool Rewind();
    // Takes the next `length` bytes; false, and failed to read, when fewer are left or they
    // cannot be read.
    bool Read(char* to, int length);
    // True once every byte was read (or when reading failed).
    bool AtEnd();
    bool ReadFailed() const { return m_readFailed; }

private:
    bool MoveToFile();
    // Hands the bytes gathered in memory to the file.
    bool FlushToFile();
    // Reads the next block of the file behind what is still at hand; false at its end and on
    // failure (ReadFailed then).
    bool ReadMore();

    // Every byte while the records are few; once they are in the file, those not written yet.
    QByteArray m_memory;
    CNativeFile m_file;  // nameless, gone with the records
    // While reading: the bytes at hand and where the next record starts.
    QByteArray m_reading;
    int m_readAt = 0;
    bool m_writeFailed = false;
    bool m_readFailed = false;
};

// Little-endian numbers of a record.
void PutNumber(QByteArray& out, quint64 value, int bytes);
quint64 TakeNumber(const char* in, int bytes);
