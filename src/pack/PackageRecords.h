// The package folders and archives this program made, remembered in the user's state folder
// (<state folder>/ferrolo/packages), so that an unattended run empties a finished package only
// when it is one of ours, made from the same source: a folder that merely looks like a package
// (a received one, given by mistake in the place of the package location) is not; and so that
// a Global run replaces without a question only the archive a run of its own source made.
//
// Beside them, the runs under way into ordinary package folders (<state folder>/ferrolo/runs,
// one file per package folder), written before the run changes its folder: what a killed run
// left (an unfinished package, earlier content kept aside) is known as this user's by its
// record, never by a name or a line in the folder, which anyone can copy or write.
#pragma once

#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class CCopiedFiles;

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
// replaced as a whole, never left half-written. The record of the run into `made` (below) is
// dropped then, unless it still names earlier content aside. False when the record could not
// be written (the state folder cannot be made, `made` cannot be looked at).
bool RecordMadePackage(const QString& made, const QString& source);

// True when `made` is recorded as made from `source`: the same path, the same entry (not one
// made anew in its place) and the same source folder. False when no record is readable.
bool IsRecordedPackage(const QString& made, const QString& source);

// Where a run keeps the earlier content of its package folder, as its record says.
enum class RecordedAside {
    None,    // nowhere: the package folder holds the run's own work (made, emptied, filled)
    Moving,  // entries go between the package folder and the aside folder, in either direction;
             // the package folder holds nothing of the new package
    Kept,    // the aside folder holds the earlier content, kept whole or being deleted
};

// One run under way into an ordinary package folder.
struct RunRecord {
    QString packageFolder;
    FileIdentity packageIdentity;
    QString source;
    RecordedAside aside = RecordedAside::None;
    // The aside folder, whatever stage name it has; not known while it is about to be made.
    FileIdentity asideIdentity;
};

// The file that holds the record of the run into `packageFolder`; empty when the state folder
// is unknown.
QString RunRecordPath(const QString& packageFolder);

// The file that holds the record of the files the last complete run put into `packageFolder`
// (see support/CopiedFiles.h; <state folder>/ferrolo/copies, one file per package folder),
// never the package, whose layout is fixed; empty when the state folder is unknown.
QString CopyRecordPath(const QString& packageFolder);
// Replaces that record with `files`, which the run from `source` put into `packageFolder`.
// False when it could not be written.
bool RecordCopiedFiles(const QString& packageFolder, const QString& source,
                       const CCopiedFiles& files);
// Adds to `files` what the record says, when it is of this very `packageFolder` (the same
// path and the same folder, not one made anew in its place) and of `source`; false otherwise.
bool ReadCopiedFiles(const QString& packageFolder, const QString& source, CCopiedFiles& files);

// The record in `bytes`; nothing for a damaged or foreign file.
std::optional<RunRecord> ParseRunRecord(const QByteArray& bytes);
QByteArray RunRecordBytes(const RunRecord& record);

// Records that a run from `source` is under way into `packageFolder`, with no earlier content
// aside; replaces what an earlier run into the same folder recorded. False when it could not
// be written (no state folder, the folder cannot be looked at).
bool RecordRunStart(const QString& packageFolder, const QString& source);
// Records where the run into `packageFolder` keeps its earlier content now; false when there
// is no record of that run or it could not be written.
bool RecordRunAside(const QString& packageFolder, RecordedAside aside,
                    const FileIdentity& asideIdentity = FileIdentity());
// The record of the run into `packageFolder`, when one is readable: by path only, the caller
// compares the identities with what is on disk.
std::optional<RunRecord> RecordedRunOf(const QString& packageFolder);
// Forgets the run into `packageFolder`.
void DropRunRecord(const QString& packageFolder);

// True when a run from `source` is recorded in `packageFolder` itself (not a folder made anew
// in its place): what the folder holds is that run's work, the unfinished package of a run
// that was killed, or what is left of an earlier package it was told to delete.
bool IsRecordedRun(const QString& packageFolder, const QString& source);
