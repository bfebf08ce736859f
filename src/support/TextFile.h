// 8-bit text files as the steps read and write them: one byte per character, every line end
// written as CR LF, no byte-order mark. Reading splits at LF and drops a CR before it, so
// CR LF and LF both end a line; bytes pass through unchanged.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Reads the lines of a text file. False when it cannot be opened or read.
bool ReadTextLines(const QString& path, QList<QByteArray>& lines);

// True when every character of `text` has a one-byte form (U+0000 to U+00FF).
bool FitsInOneByte(const QString& text);

// A text file opened for writing (created or emptied).
class CTextFileWriter {
public:
    CTextFileWriter() = default;
    ~CTextFileWriter();

    // False when the file cannot be created.
    bool Open(const QString& path);
    // Writes the bytes, then CR LF. False on a write error.
    bool WriteLine(const QByteArray& bytes);
    // Writes the text one byte per character (callers make sure it fits), then CR LF.
    bool WriteLatin1Line(const QString& text);
    // Flushes and closes; false when anything written earlier failed.
    bool Close();

private:
    QFile m_file;
    bool m_failed = false;
};
