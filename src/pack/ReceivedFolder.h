// A package folder that someone sent, looked at without following a single link: every entry is
// listed as what it is (a link as a link, a pipe as a pipe), and a file is opened only by a path
// of real folders inside the package, each opened without following a link. A link is resolved
// against the listing alone, so that nothing outside the package folder is ever opened, however
// its links are made.
#pragma once

#include "support/ProgressReport.h"
#include "support/Sha256.h"
#include "support/StopToken.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <map>

#ifndef Q_OS_WIN
#include "platform/unix/FileDescriptor.h"
#endif

struct ErrorRecord;

class CNativeFile;

// One entry of the folder as it lies there.
struct ReceivedEntry {
    enum class Kind { File, Folder, Link, Pipe, Device, Socket, Unreadable };
    Kind kind = Kind::File;
    quint64 size = 0;     // a file's size in bytes
    QByteArray linkText;  // a link's target, as the link holds it
    int error = 0;        // the system's error number behind an Unreadable entry
};

// Where a path of the package leads once its links are followed within the listing.
enum class PathEnd {
    Inside,   // to an entry of the package (the real path, without links, is given)
    Outside,  // out of the package folder: an absolute link elsewhere, or ".." above the top
    Nowhere,  // to nothing: a missing entry, or a name below something that is no folder
    Loop,     // through more links than any sound path takes
};

class CReceivedFolder {
public:
    // The folder at `folder` (itself no link: the caller gives the path it leads to).
    explicit CReceivedFolder(const QString& folder);
    ~CReceivedFolder();
    CReceivedFolder(const CReceivedFolder&) = delete;
    CReceivedFolder& operator=(const CReceivedFolder&) = delete;

    // Lists every entry below the folder. False when the folder itself cannot be read or
    // `stop` said stop (asked per folder); a folder below that cannot be read is an Unreadable
    // entry.
    bool List(const CStopToken& stop);
    // The entries by their '/'-separated paths below the folder, in the file system's bytes.
    const std::map<QByteArray, ReceivedEntry>& Entries() const { return m_entries; }

    // Where `relativePath` leads; `realPath` is set for Inside.
    PathEnd Resolve(const QByteArray& relativePath, QByteArray* realPath = nullptr) const;
    // The kind of the entry `relativePath` leads to inside the package, or Unreadable when it
    // leads outside, nowhere or round a loop.
    ReceivedEntry::Kind KindAt(const QByteArray& relativePath) const;

    // Reads the whole regular file that `relativePath` leads to inside the package, when it
    // is no larger than `limit` bytes. False when it leads elsewhere, is no regular file, is
    // larger or cannot be read; for a larger file `refusal` (when given) says its size and
    // the limit.
    bool ReadFile(const QByteArray& relativePath, quint64 limit, QByteArray& bytes,
                  ErrorRecord* refusal = nullptr) const;
    // The SHA-256 of the regular file at the real path `realPath`, as HashFile gives it.
    FileHashEnd HashFile(const QByteArray& realPath, QByteArray& hexDigest, const CStopToken& stop,
                         const ProgressReport& progress) const;

private:
    // Opens the regular file at the real path `realPath` for reading, through real folders
    // only. False when any part of it is a link or it is no regular file.
    bool OpenFile(const QByteArray& realPath, CNativeFile& file) const;

    QString m_folder;
    std::map<QByteArray, ReceivedEntry> m_entries;
#ifndef Q_OS_WIN
    FileDescriptor m_root;
#endif
};
