// Writing a file whole in the place of another: into a new file beside it, which then takes the
// name, so that a failed write leaves the earlier file whole and a link at the name is replaced
// rather than written through. Paths as for FileSystem.h.
#pragma once

#include "platform/NativePath.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct ErrorRecord;

// When a file written in the place of another goes onto the disk: before it takes the name, or,
// for a file in a package under construction, with the flush of the whole package (which also
// covers documents that are only read into the package's archive and then deleted). Where no
// such flush exists (FileSystemSyncCoversPackages), before the name all the same.
enum class ReplacingFlush { BeforeTheName, WithThePackage };

// A path beside `path` in the same folder, of a name that no other file there has, for a file
// that will take `path`'s place.
QString TemporaryPathBeside(const QString& path);

// Gives the file at `temporary` the path `path`, replacing what is there (a link is replaced,
// never written through; an existing file's permissions are kept), once its content is on the
// disk. False when the flush or the rename fails; the temporary file is removed then.
// `failure`, when given, says why it failed.
bool ReplaceWithTemporary(const NativePath& temporary, const NativePath& path,
                          ErrorRecord* failure = nullptr);
// As ReplaceWithTemporary, without the flush: for a file in a package under construction,
// which is flushed whole before it counts.
bool GiveTemporaryItsName(const NativePath& temporary, const NativePath& path,
                          ErrorRecord* failure = nullptr);

// Writes `bytes` as the whole content of the file at `path`: into a new file beside it that
// then takes its place, so a failed write leaves an earlier file whole, and a link at `path`
// is replaced rather than written through. An existing file's permissions are kept. The data
// is on the disk before it takes the name (see ReplaceWithTemporary), unless `flush` leaves it
// to the package's flush. False when anything failed; nothing is left behind then, and
// `failure` (when given) says why.
bool WriteFileReplacing(const NativePath& path, const QByteArray& bytes,
                        ErrorRecord* failure = nullptr,
                        ReplacingFlush flush = ReplacingFlush::BeforeTheName);
// WriteFileReplacing of the pieces one after the other, for a large text that is not joined
// in memory first.
bool WriteFileReplacing(const NativePath& path, const std::vector<QByteArray>& pieces,
                        ErrorRecord* failure = nullptr,
                        ReplacingFlush flush = ReplacingFlush::BeforeTheName);
