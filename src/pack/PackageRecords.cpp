/*
 * Keeps small text files below the state folder that tell later runs what earlier ones made: one
 * shared list of finished packages and, for each package folder, a record of the run under way and
 * a record of the copied files. Each kind of file opens with its own header line, stores paths as
 * base64 and is replaced whole when it changes. Lookups reread the file and compare it with the
 * identity the folder has on disk now. For one folder RecordRunStart comes first, RecordRunAside
 * then rewrites what it stored, and RecordMadePackage adds the finished package to the list before
 * it lets the run record go.
 */
#include "pack/PackageRecords.h"

#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/CopiedFiles.h"
#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"

#include <QCryptographicHash>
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
    // Works on the text alone: "a//b/./c/" becomes "a/b/c" with native separators, but links are
    // not resolved, letter case is kept and a relative path stays relative.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

QString PackageRecordsPath()
{
    const QString state = LocalStateFolder();
    // An empty path is how an unknown state folder is passed on; callers test for it before they
    // touch the disk.
    if (state.isEmpty())
        return QString();
    return JoinPath(JoinPath(QDir::toNativeSeparators(state), QStringLiteral("ferrolo")),
                    QStringLiteral("packages"));
}

std::vector<PackageRecord> ParsePackageRecords(const QByteArray& bytes)
{
    std::vector<PackageRecord> records;
    const QList<QByteArray> lines = bytes.split('\n');
    // The match is exact, so even a header that ends in a carriage return makes the whole file
    // count as empty.
    if (lines.isEmpty() || lines.first() != kHeader)
        return records;
    // One record a line: device, node, path and source; paths in base64 of their bytes, so
    // that any name survives.
    for (int i = 1; i < lines.size(); ++i) {
        // Base64 contains no space, so splitting on spaces cannot cut a path in two. The newline
        // that ends the file leaves one last empty line, which has a single field and is skipped
        // here.
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 4)
            continue;
        bool deviceRead = false;
        bool nodeRead = false;
        PackageRecord record;
        record.identity.device = fields[0].toULongLong(&deviceRead);
        record.identity.node = fields[1].toULongLong(&nodeRead);
        // Both numbers must parse as unsigned decimals; an empty, negative or overflowing field
        // clears its flag and the line is dropped below.
        record.identity.known = deviceRead && nodeRead;
        const auto path = QByteArray::fromBase64Encoding(fields[2]);
        const auto source = QByteArray::fromBase64Encoding(fields[3]);
        // Two spaces in a row still count as a field, one that decodes to an empty path, so
        // emptiness is tested apart from the field count.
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
        // Field order must stay in step with ParsePackageRecords. With device 5, node 12 and paths
        // whose native bytes are "/a" and "/b", the line is "5 12 L2E= L2I=".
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
    // A file that cannot be read counts as an empty list, which is also what the first run finds.
    if (path.isEmpty() || !ReadWholeFile(path, bytes))
        return {};
    return ParsePackageRecords(bytes);
}

} // namespace

bool RecordMadePackage(const QString& made, const QString& source)
{
    const QString path = PackageRecordsPath();
    // The identity is read from disk, so `made` must already exist under its final path when this
    // is called.
    const FileIdentity identity = IdentityOf(made);
    if (path.isEmpty() || !identity.known)
        return false;
    std::error_code error;
    // Succeeds without change when the folder is already there; the error_code form reports
    // failure by value instead of throwing.
    std::filesystem::create_directories(ToFsPath(ParentFolder(path)), error);
    if (error)
        return false;

    const QString comparableMade = ComparablePath(made);
    std::vector<PackageRecord> records = ReadRecords(path);
    // Either match is enough, so one call can remove two records: if /p was recorded with node 7
    // and /q with node 9, recording /q with node 7 on the same device drops both. The path match
    // covers a folder made anew, the identity match one that was renamed.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const PackageRecord& record) {
                                     return record.identity == identity
                                            || ComparablePath(record.path) == comparableMade;
                                 }),
                  records.end());
    // Appending keeps the list oldest first, so a package packed again becomes the newest and is
    // the last to be dropped.
    records.push_back(PackageRecord{comparableMade, identity, ComparablePath(source)});
    // With 257 records, end minus 256 is the second one, so only the first goes; a longer file is
    // cut to its last 256 in the same step.
    if (records.size() > std::size_t(kMaxPackageRecords))
        records.erase(records.begin(), records.end() - kMaxPackageRecords);
    // The list is written before the run record is dropped: a run killed between the two leaves
    // both, whereas the other order could leave the folder with neither.
    if (!WriteFileReplacing(path, PackageRecordsBytes(records)))
        return false;
    // This record speaks for the folder from now on; the run's own stays while it still names
    // earlier content aside, which is the run's to delete.
    const std::optional<RunRecord> run = RecordedRunOf(made);
    if (run && run->aside == RecordedAside::None)
        DropRunRecord(made);
    return true;
}

bool IsRecordedPackage(const QString& made, const QString& source)
{
    const FileIdentity identity = IdentityOf(made);
    if (!identity.known)
        return false;
    const QString comparableMade = ComparablePath(made);
    const QString comparableSource = ComparablePath(source);
    const std::vector<PackageRecord> records = ReadRecords(PackageRecordsPath());
    // All three must agree here, unlike the either-or match used for replacing: a renamed package,
    // or another folder at the recorded path, does not count.
    return std::any_of(records.begin(), records.end(), [&](const PackageRecord& record) {
        return record.identity == identity && ComparablePath(record.path) == comparableMade
               && ComparablePath(record.source) == comparableSource;
    });
}

namespace {

// The first line of a run record; a file without it is not ours and holds no record.
const QByteArray kRunHeader = "ferrolo run record 1";

// These words are stored on disk, so changing one makes existing run records with that word
// unreadable.
QByteArray AsideName(RecordedAside aside)
{
    switch (aside) {
    case RecordedAside::None:
        break;
    case RecordedAside::Moving:
        return "moving";
    case RecordedAside::Kept:
        return "kept";
    }
    return "none";
}

// Searches by running AsideName over the listed stages, so each word is spelled in one place. A
// new stage must be added to this list too, or records that carry it will not parse.
std::optional<RecordedAside> AsideOfName(const QByteArray& name)
{
    for (const RecordedAside aside : {RecordedAside::None, RecordedAside::Moving, RecordedAside::Kept}) {
        if (AsideName(aside) == name)
            return aside;
    }
    return std::nullopt;
}

// "device node", or "- -" for an identity not known.
QByteArray IdentityFields(const FileIdentity& identity)
{
    if (!identity.known)
        return "- -";
    return QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.node);
}

// `valid` tells whether the fields are well formed, `known` whether they name an entry: "- -" is
// valid but not known, while "- 5" is neither. The caller decides whether an unknown identity is
// acceptable.
FileIdentity IdentityOfFields(const QByteArray& device, const QByteArray& node, bool& valid)
{
    FileIdentity identity;
    if (device == "-" && node == "-") {
        valid = true;
        return identity;
    }
    bool deviceRead = false;
    bool nodeRead = false;
    identity.device = device.toULongLong(&deviceRead);
    identity.node = node.toULongLong(&nodeRead);
    identity.known = valid = deviceRead && nodeRead;
    return identity;
}

bool WriteRunRecord(const RunRecord& record)
{
    // The file is chosen from the record's own folder, so a record lands where RecordedRunOf looks
    // for that folder.
    const QString path = RunRecordPath(record.packageFolder);
    if (path.isEmpty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(ToFsPath(ParentFolder(path)), error);
    return !error && WriteFileReplacing(path, RunRecordBytes(record));
}

} // namespace

namespace {

// The file of `packageFolder` among the state folder's records of the `kind`.
QString PackageFolderRecordPath(const QString& packageFolder, const QString& kind)
{
    const QString packages = PackageRecordsPath();
    if (packages.isEmpty())
        return QString();
    // One file a folder: runs into different folders never write the same file.
    const QByteArray name = QCryptographicHash::hash(NativePathBytes(ComparablePath(packageFolder)),
                                                     QCryptographicHash::Sha256)
                                .toHex();
    // The hash is taken of the comparable path, so "/a/b/" and "/a/b" share one file, and its 64
    // hex digits make a file name of fixed length however long the path is.
    return JoinPath(JoinPath(ParentFolder(packages), kind), QString::fromLatin1(name));
}

// The first line of a record of copied files.
const QByteArray kCopiesHeader = "ferrolo copied files 1";

// The line after it: which package folder, made from which source.
QByteArray CopiedFilesOwner(const QString& packageFolder, const FileIdentity& identity,
                            const QString& source)
{
    // Built the same way for writing and reading, since ReadCopiedFiles compares it byte for byte;
    // any change to its form disowns the existing records.
    return IdentityFields(identity) + ' ' + NativePathBytes(ComparablePath(packageFolder)).toBase64()
           + ' ' + NativePathBytes(ComparablePath(source)).toBase64();
}

} // namespace

QString RunRecordPath(const QString& packageFolder)
{
    return PackageFolderRecordPath(packageFolder, QStringLiteral("runs"));
}

QString CopyRecordPath(const QString& packageFolder)
{
    return PackageFolderRecordPath(packageFolder, QStringLiteral("copies"));
}

bool RecordCopiedFiles(const QString& packageFolder, const QString& source,
                       const CCopiedFiles& files)
{
    const QString path = CopyRecordPath(packageFolder);
    const FileIdentity identity = IdentityOf(packageFolder);
    if (path.isEmpty() || !identity.known)
        return false;
    std::error_code error;
    std::filesystem::create_directories(ToFsPath(ParentFolder(path)), error);
    // Nothing is written when the folder could not be made. Whatever follows the owner line is the
    // list's own bytes, unchanged.
    return !error
           && WriteFileReplacing(path, kCopiesHeader + '\n'
                                           + CopiedFilesOwner(packageFolder, identity, source)
                                           + '\n' + files.Bytes());
}

bool ReadCopiedFiles(const QString& packageFolder, const QString& source, CCopiedFiles& files)
{
    const QString path = CopyRecordPath(packageFolder);
    const FileIdentity identity = IdentityOf(packageFolder);
    QByteArray bytes;
    if (path.isEmpty() || !identity.known || !ReadWholeFile(path, bytes))
        return false;
    // Comparing with the expected opening checks header, identity, path and source at once,
    // without parsing. The closing newline matters: "/ab" encodes to "L2Fi" and "/abc" to
    // "L2FiYw==", so without it the shorter source would match a record of the longer one.
    const QByteArray owner =
        kCopiesHeader + '\n' + CopiedFilesOwner(packageFolder, identity, source) + '\n';
    if (!bytes.startsWith(owner))
        return false;
    // Reached only after the owner matched, so `files` is untouched whenever false is returned.
    files.AddFromBytes(bytes.mid(owner.size()));
    return true;
}

std::optional<RunRecord> ParseRunRecord(const QByteArray& bytes)
{
    // The header, then: package device and node, package path and source (base64 of their
    // bytes), the aside stage, aside device and node.
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2 || lines[0] != kRunHeader)
        return std::nullopt;
    const QList<QByteArray> fields = lines[1].split(' ');
    // Two fields for the package identity, two paths, the stage and two for the aside identity.
    if (fields.size() != 7)
        return std::nullopt;
    RunRecord record;
    bool packageValid = false;
    bool asideValid = false;
    record.packageIdentity = IdentityOfFields(fields[0], fields[1], packageValid);
    record.asideIdentity = IdentityOfFields(fields[5], fields[6], asideValid);
    const auto path = QByteArray::fromBase64Encoding(fields[2]);
    const auto source = QByteArray::fromBase64Encoding(fields[3]);
    const std::optional<RecordedAside> aside = AsideOfName(fields[4]);
    // The package identity must be known, but the aside one may be "- -", as it is before that
    // folder exists. One bad field voids the whole record, since there is no other line to fall
    // back on.
    if (!packageValid || !record.packageIdentity.known || !asideValid || !path || !source
        || (*path).isEmpty() || (*source).isEmpty() || !aside)
        return std::nullopt;
    record.packageFolder = PathFromNativeBytes(*path);
    record.source = PathFromNativeBytes(*source);
    record.aside = *aside;
    return record;
}

QByteArray RunRecordBytes(const RunRecord& record)
{
    // With the sample values used for the package list and nothing aside, the line reads "5 12
    // L2E= L2I= none - -".
    return kRunHeader + '\n' + IdentityFields(record.packageIdentity) + ' '
           + NativePathBytes(record.packageFolder).toBase64() + ' '
           + NativePathBytes(record.source).toBase64() + ' ' + AsideName(record.aside) + ' '
           + IdentityFields(record.asideIdentity) + '\n';
}

bool RecordRunStart(const QString& packageFolder, const QString& source)
{
    // The defaults of RunRecord supply "nothing aside" and an unknown aside identity. The package
    // folder must exist by now, because its identity is read from disk.
    RunRecord record;
    record.packageFolder = ComparablePath(packageFolder);
    record.packageIdentity = IdentityOf(packageFolder);
    record.source = ComparablePath(source);
    return record.packageIdentity.known && WriteRunRecord(record);
}

bool RecordRunAside(const QString& packageFolder, RecordedAside aside,
                    const FileIdentity& asideIdentity)
{
    // Only the aside fields change; the package identity stays as RecordRunStart stored it, so a
    // folder made anew in between is not taken for the recorded one.
    std::optional<RunRecord> record = RecordedRunOf(packageFolder);
    if (!record)
        return false;
    record->aside = aside;
    // Leaving out the argument resets this to not known, even if an earlier stage had stored an
    // identity.
    record->asideIdentity = asideIdentity;
    return WriteRunRecord(*record);
}

// A missing, unreadable or malformed file all give the same empty result, so callers treat them
// alike as no run recorded.
std::optional<RunRecord> RecordedRunOf(const QString& packageFolder)
{
    const QString path = RunRecordPath(packageFolder);
    QByteArray bytes;
    if (path.isEmpty() || !ReadWholeFile(path, bytes))
        return std::nullopt;
    std::optional<RunRecord> record = ParseRunRecord(bytes);
    // A file of another folder's name is no record of this one.
    if (record && ComparablePath(record->packageFolder) != ComparablePath(packageFolder))
        return std::nullopt;
    return record;
}

// Removes the record alone, not the package or aside folder, and does not report whether the
// deletion worked.
void DropRunRecord(const QString& packageFolder)
{
    const QString path = RunRecordPath(packageFolder);
    if (!path.isEmpty())
        DeletePath(path);
}

bool IsRecordedRun(const QString& packageFolder, const QString& source)
{
    const std::optional<RunRecord> record = RecordedRunOf(packageFolder);
    // The aside stage plays no part: the answer can be true while earlier content is still being
    // moved or kept, so a caller that needs the stage reads it from RecordedRunOf.
    return record && record->packageIdentity == IdentityOf(packageFolder)
           && ComparablePath(record->source) == ComparablePath(source);
}
