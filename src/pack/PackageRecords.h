// The package folders and archives this program made, remembered in the user's state folder
// (<state folder>/ferrolo/packages), so that an unattended run empties a finished package only
// when it is one of ours, made from the same source: a folder that merely looks like a package
// (a received one, given by mistake in the place of the package location) is not; and so that
// a Global run replaces without a question only the archive a run of its own source made.
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One package folder or archive a run made: its path, what it is on its file system, and the
// source folder it was packed from.
struct PackageRecord {
    QString path;
    FileIdentity identity;
    QString source;
};

// At most this many records are kept; the oldest go first.
constexpr int kMaxPackageRecords = 256;

// The file that holds the records; empty when the state folder is unknown.
QString PackageRecordsPath();

// The records in `bytes`, oldest first. Lines that cannot be read (a damaged or foreign file)
// are passed over; nothing fails.
std::vector<PackageRecord> ParsePackageRecords(const QByteArray& bytes);
// The bytes of the records file holding `records`, oldest first.
QByteArray PackageRecordsBytes(const std::vector<PackageRecord>& records);

// Records that the run packed `source` into `made` (a package folder or an archive). A record
// of the same entry (by path or by identity) is replaced; beyond kMaxPackageRecords the oldest are dropped. The file is
// replaced as a whole, never left half-written. False when the record could not be written
// (the state folder cannot be made, `made` cannot be looked at).
bool RecordMadePackage(const QString& made, const QString& source);

// True when `made` is recorded as made from `source`: the same path, the same entry (not one
// made anew in its place) and the same source folder. False when no record is readable.
bool IsRecordedPackage(const QString& made, const QString& source);
