// Where the bytes of a zip archive come from for those who read it: the archive reader, and
// the writer reading back what it wrote.
#pragma once

#include "platform/NativeFile.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>

class IZipInput {
public:
    virtual ~IZipInput() = default;
    // The number of bytes the input holds.
    virtual quint64 Size() const = 0;
    // Reads exactly `length` bytes at `offset` into `data`; false when they cannot all be read.
    virtual bool ReadAt(quint64 offset, char* data, size_t length) = 0;
};

// An archive file opened for reading.
class CZipFileInput : public IZipInput {
public:
    // Opens the regular file at `path` (a link there followed only with `followLink`);
    // IsOpen() tells whether that worked.
    explicit CZipFileInput(const NativePath& path, bool followLink = true);
    bool IsOpen() const { return m_file.IsOpen() && m_size >= 0; }
    // Why the file could not be opened or read, in the system's words.
    QString ErrorText() const { return m_file.ErrorText(); }
    quint64 Size() const override { return quint64(m_size); }
    bool ReadAt(quint64 offset, char* data, size_t length) override;

private:
    CNativeFile m_file;
    qint64 m_size = -1;
};
