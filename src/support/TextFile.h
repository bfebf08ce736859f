// 8-bit text files as the steps read and write them: one byte per character, every line end
// written as CR LF, no byte-order mark. Reading splits at LF and drops a CR before it, so
// CR LF and LF both end a line; bytes pass through unchanged.
#pragma once

#include "platform/NativeFile.h"
#include "support/ErrorRecord.h"
#include "support/StopToken.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reads the lines of a text file. False when it cannot be opened or read, is not a regular
// file or is larger than a file read whole may be (see ReadWholeFile), and once `stop` said
// stop.
bool ReadTextLines(const NativePath& path, QList<QByteArray>& lines,
                   const CStopToken& stop = CStopToken::Never());

// The lines of 8-bit text, split as ReadTextLines splits a file.
QList<QByteArray> SplitTextLines(const QByteArray& bytes);

// True when every character of `text` has a one-byte form (U+0000 to U+00FF).
bool FitsInOneByte(const QString& text);

// A text file opened for writing (created or emptied).
class CTextFileWriter {
public:
    CTextFileWriter() = default;
    // A file opened with OpenReplacing and not closed is dropped: `path` stays as it was.
    ~CTextFileWriter();

    // Writes into the file at `path` itself. False when the file cannot be created.
    bool Open(const NativePath& path);
    // Writes into a new file beside `path`, which takes `path`'s place when Close succeeds:
    // until then an earlier file stays whole, and a failed write leaves nothing behind. False
    // when the new file cannot be created or a folder stands at `path`.
    bool OpenReplacing(const NativePath& path);
    // Writes the bytes as they are. False on a write error.
    bool Write(const QByteArray& bytes);
    // Writes the bytes, then CR LF. False on a write error.
    bool WriteLine(const QByteArray& bytes);
    // Writes the text one byte per character (callers make sure it fits), then CR LF.
    bool WriteLatin1Line(const QString& text);
    // Flushes and closes (and, after OpenReplacing, puts the file in place); false when
    // anything written earlier failed, and then an earlier file at the path stays as it was.
    bool Close();
    // Why the first call that failed failed: what was being done, the file being written (the
    // one whose place it takes, after OpenReplacing) and the system's reason. Unset while
    // nothing failed, and after a Write to a file that was never opened.
    const ErrorRecord& Failure() const { return m_failure; }

private:
    // Opens `path` to write; a failure names `written`, the file the caller writes.
    bool OpenFile(const NativePath& path, const NativePath& written);
    // Marks the file failed; the first failure with a reason is the one kept.
    void Fail(const QString& what);
    // Hands the bytes gathered so far to the file.
    bool FlushPending();
    // Removes the file being written (a failed or abandoned replacement).
    void RemoveOpenFile();

    CNativeFile m_file;
    QByteArray m_pending;       // written lines not yet handed to the file
    NativePath m_replacedPath;  // the path taken over on Close, after OpenReplacing
    NativePath m_openPath;      // the file written now (the one beside, after OpenReplacing)
    NativePath m_writtenPath;   // the file the caller writes, as failures name it
    bool m_failed = false;
    ErrorRecord m_failure;
};
