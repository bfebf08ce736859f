/*
 * Keeps the list of made packages in a text file: a header line, then one line a record, oldest
 * first. Nothing is held in memory between calls; recording and asking both read the file anew.
 * Recording takes out what the new entry supersedes, appends it, trims the front and writes the
 * whole list back. Asking compares identity, path and source, with both sides of each path brought
 * to the same form. Whatever goes wrong on the way ends as "not recorded", so a caller never takes
 * a folder for a known one because of a failure.
 */
#include "pack/PackageRecords.h"

#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/FileSystem.h"

#include <QDir>
#include <QList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The first line of the file; a file without it is not ours and is read as empty.
const QByteArray kHeader = "ferrolo package records 1";

// A path as it is compared: the same folder typed twice compares equal.
QString ComparablePath(const QString& path)
{
    // Works on the text alone: /a/b/ and /a/x/../b both become /a/b, but links are not followed
    // and letter case is kept.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

QString PackageRecordsPath()
{
    const QString state = LocalStateFolder();
    if (state.isEmpty())
        return QString();
    return JoinPath(JoinPath(QDir::toNativeSeparators(state), QStringLiteral("ferrolo")),
                    QStringLiteral("packages"));
}

std::vector<PackageRecord> ParsePackageRecords(const QByteArray& bytes)
{
    std::vector<PackageRecord> records;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return records;
    // One record a line: device, node, path and source; paths in base64 of their bytes, so
    // that any name survives.
    for (int i = 1; i < lines.size(); ++i) {
        // Base64 has no blank in it, so a good line always splits into four. The empty piece
        // behind the last line feed has one field and is skipped.
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 4)
            continue;
        bool deviceRead = false;
        bool nodeRead = false;
        PackageRecord record;
        record.identity.device = fields[0].toULongLong(&deviceRead);
        record.identity.node = fields[1].toULongLong(&nodeRead);
        record.identity.known = deviceRead && nodeRead;
        const auto path = QByteArray::fromBase64Encoding(fields[2]);
        const auto source = QByteArray::fromBase64Encoding(fields[3]);
        if (!record.identity.known || !path || !source || (*path).isEmpty()
            || (*source).isEmpty())
            continue;
        record.path = PathFromNativeBytes(*path);
        record.source = PathFromNativeBytes(*source);
        records.push_back(record);
    }
    return records;
}

QByteArray PackageRecordsBytes(const std::vector<PackageRecord>& records)
{
    QByteArray bytes = kHeader + '\n';
    for (const PackageRecord& record : records) {
        // The order of the fields and the single blanks between them are what ParsePackageRecords
        // expects; a change here needs a new header line, or older files would be misread.
        bytes += QByteArray::number(record.identity.device) + ' '
                 + QByteArray::number(record.identity.node) + ' '
                 + NativePathBytes(record.path).toBase64() + ' '
                 + NativePathBytes(record.source).toBase64() + '\n';
    }
    return bytes;
}

namespace {

std::vector<PackageRecord> ReadRecords(const QString& path)
{
    QByteArray bytes;
    // No file yet, as before the first record, is the same as an empty list.
    if (path.isEmpty() || !ReadWholeFile(path, bytes))
        return {};
    return ParsePackageRecords(bytes);
}

} // namespace

bool RecordMadePackage(const QString& made, const QString& source)
{
    const QString path = PackageRecordsPath();
    // `made` must already be in place, since its identity is read from the file system.
    const FileIdentity identity = IdentityOf(made);
    if (path.isEmpty() || !identity.known)
        return false;
    std::error_code error;
    std::filesystem::create_directories(ToFsPath(ParentFolder(path)), error);
    // Only the error counts: the call also returns false when the folders were there before.
    if (error)
        return false;

    const QString comparableMade = ComparablePath(made);
    std::vector<PackageRecord> records = ReadRecords(path);
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const PackageRecord& record) {
                                     // Either match makes the old record stale: the same path with
                                     // another identity is a folder made anew, the same identity
                                     // under another path is one that was moved.
                                     return record.identity == identity
                                            || ComparablePath(record.path) == comparableMade;
                                 }),
                  records.end());
    // Added at the end even when it replaces an older record, so the order stays oldest first and
    // a repacked folder counts as newest.
    records.push_back(PackageRecord{comparableMade, identity, ComparablePath(source)});
    // Cuts from the front: with 257 records and a limit of 256, the first one goes.
    if (records.size() > std::size_t(kMaxPackageRecords))
        records.erase(records.begin(), records.end() - kMaxPackageRecords);
    return WriteFileReplacing(path, PackageRecordsBytes(records));
}

bool IsRecordedPackage(const QString& made, const QString& source)
{
    const FileIdentity identity = IdentityOf(made);
    if (!identity.known)
        return false;
    const QString comparableMade = ComparablePath(made);
    const QString comparableSource = ComparablePath(source);
    const std::vector<PackageRecord> records = ReadRecords(PackageRecordsPath());
    return std::any_of(records.begin(), records.end(), [&](const PackageRecord& record) {
        // The path alone would accept a strange folder put in the same place, and the identity
        // alone one that was moved there.
        return record.identity == identity && ComparablePath(record.path) == comparableMade
               && ComparablePath(record.source) == comparableSource;
    });
}
