// Independent readers of zip archives for the archive tests: QuaZip in the process, Python's
// zipfile, unzip and bsdtar as programs.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// One entry as QuaZip reads it.
struct QuaZipEntry {
    QByteArray content;
    int method = -1;
    bool utf8Flag = false;
};

// Every entry of the archive by name (QuaZip's decoding); empty when it is no readable zip.
QMap<QString, QuaZipEntry> ReadWithQuaZip(const QString& path);

// One entry as Python's zipfile reads it.
struct PythonEntry {
    QByteArray name;     // the stored bytes of the name
    int method = -1;
    bool utf8Flag = false;
    quint32 mode = 0;    // the upper half of the external attributes
    QString localTime;   // the DOS date and time, "yyyy-MM-dd hh:mm:ss"
    quint64 size = 0;
    QByteArray sha256;   // hex digest of the content, when read
};

struct PythonListing {
    bool readable = false;  // zipfile opened it (and every entry's CRC matched)
    std::vector<PythonEntry> entries;
};

// The archive read with Python's zipfile, with every entry's content unless `withContent` is
// false; `readable` false when it failed.
PythonListing ReadWithPython(const QString& path, bool withContent = true);

struct ToolRun {
    int exitCode = -1;
    QByteArray output;  // standard output
};

// Runs `program` with `arguments`, standard input from `inputPath` when given.
ToolRun RunTool(const QString& program, const QStringList& arguments,
                const QString& inputPath = QString());

// Hex digest of `bytes`, as PythonEntry::sha256 holds it.
QByteArray Sha256Hex(const QByteArray& bytes);
