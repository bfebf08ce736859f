// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "app/FerroloDlg.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr qint64 kChunkSize = 1 << 20;

// Index of the last separator of `path`, or of its last '/' when it has no native one.
int LastSeparatorOrSlash(const QString& path, PathStyle style)
{
    const int index = LastSeparatorIndex(path, style);
    return index >= 0 ? index : path.lastIndexOf(QLatin1Char('/'));
}

bool IsAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// One entry of the archive: the path on disk and the name in the zip file ("a/b/" for a folder).
struct ArchiveEntry {
    QString path;
    QString name;
    bool folder = false;
};

// Lists the entries below `folder` in name order, each folder before its content. False when
// a folder cannot be read, so that nothing is left out unnoticed.
bool CollectEntries(const QString& folder, const QString& prefix, std::vector<ArchiveEntry>& entries)
{
    std::error_code error;
    std::filesystem::directory_iterator it(ToFsPath(folder), error);
    if (error)
        return false;
    QStringList names;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.append(FromFsPath(it->path().filename()));
    if (error)
        return false;
    names.sort();

    for (const QString& name : names) {
        const QString path = JoinPath(folder, name);
        const std::filesystem::path fsPath = ToFsPath(path);
        const std::filesystem::file_status own = std::filesystem::symlink_status(fsPath, error);
        if (error)
            return false;
        if (std::filesystem::is_symlink(own)) {
            // A linked file is taken with its content; a linked folder is never entered, as it
            // can lead outside the package or round in a loop. A broken link holds nothing.
            if (std::filesystem::is_regular_file(std::filesystem::status(fsPath, error)))
                entries.push_back({path, prefix + name, false});
            error.clear();
        } else if (std::filesystem::is_directory(own)) {
            const QString folderName = prefix + name + QLatin1Char('/');
            entries.push_back({path, folderName, true});
            if (!CollectEntries(path, folderName, entries))
                return false;
        } else if (std::filesystem::is_regular_file(own)) {
            entries.push_back({path, prefix + name, false});
        }
        // Anything else (a pipe, a device) holds no package data and might block a read.
    }
    return true;
}

bool WriteEntry(QuaZip& zip, const ArchiveEntry& entry, QByteArray& buffer,
                const std::function<void()>& keepPainting)
{
    QuaZipFile output(&zip);
    if (entry.folder) {
        if (!output.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path), nullptr, 0, 0, 0))
            return false;
        output.close();
        return output.getZipError() == ZIP_OK;
    }

    QFile input(entry.path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const bool stored = IsStoredEntry(entry.name);
    if (!output.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path), nullptr, 0,
                     stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION))
        return false;
    bool ok = true;
    for (;;) {
        const qint64 count = input.read(buffer.data(), buffer.size());
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (output.write(buffer.constData(), count) != count) {
            ok = false;
            break;
        }
        if (keepPainting)
            keepPainting();
    }
    output.close();
    return ok && output.getZipError() == ZIP_OK;
}

} // namespace

PackageArchivePlan PlanPackageArchive(const QString& sourceFolder, const QString& packageFolder,
                                      PathStyle style)
{
    PackageArchivePlan plan;
    QString name = SourceNameTail(sourceFolder, style).mid(1);

    // With a name part the package folder is <location>/Package/<name>, and its parent is
    // compressed. Without one the package folder is <location>/Package itself; its parent
    // would be the whole package location, which the run deletes after archiving.
    plan.compressedFolder = packageFolder;
    if (!name.isEmpty()) {
        const int parentAt = LastSeparatorOrSlash(packageFolder, style);
        if (parentAt > 0)
            plan.compressedFolder = packageFolder.left(parentAt);
    } else {
        name = QStringLiteral("Package");
    }

    const int locationAt = LastSeparatorOrSlash(plan.compressedFolder, style);
    if (locationAt < 0)
        return PackageArchivePlan();
    const QString location = plan.compressedFolder.left(locationAt > 0 ? locationAt : 1);
    const QString archive = QStringLiteral("Archive");
    plan.archiveFolder = locationAt > 0 ? JoinPath(location, archive, style) : location + archive;
    plan.archivePath = JoinPath(plan.archiveFolder, name + QStringLiteral(".zpk"), style);
    return plan;
}

bool IsStoredEntry(const QString& fileName)
{
    static const QStringList kStored = {QStringLiteral(".jpg"), QStringLiteral(".png"),
                                        QStringLiteral(".dat")};
    for (const QString& suffix : kStored) {
        if (fileName.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool WriteFolderArchive(const QString& folder, const QString& zipPath,
                        const std::function<void()>& keepPainting)
{
    std::vector<ArchiveEntry> entries;
    if (!CollectEntries(folder, QString(), entries))
        return false;

    QuaZip zip(zipPath);
    // The UTF-8 flag holds for the whole archive; an archive of ASCII names goes without it,
    // as readers that predate the flag expect.
    bool asciiOnly = true;
    for (const ArchiveEntry& entry : entries)
        asciiOnly = asciiOnly && IsAscii(entry.name);
    zip.setUtf8Enabled(!asciiOnly);
    if (!zip.open(QuaZip::mdCreate))
        return false;

    QByteArray buffer(static_cast<int>(kChunkSize), Qt::Uninitialized);
    bool written = true;
    for (const ArchiveEntry& entry : entries) {
        if (keepPainting)
            keepPainting();
        if (!WriteEntry(zip, entry, buffer, keepPainting)) {
            written = false;
            break;
        }
    }
    zip.close();
    return written && zip.getZipError() == ZIP_OK;
}

namespace {

// Writes the archive of the plan. The archive is written under a temporary name beside its
// final one and then moved over it, so an archive of an earlier run is replaced only by a
// complete one.
bool WritePlannedArchive(const PackageArchivePlan& plan, const std::function<void()>& keepPainting)
{
    if (!QFileInfo(plan.compressedFolder).isDir() || !QDir().mkpath(plan.archiveFolder))
        return false;
    const QString partPath = plan.archivePath + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteFolderArchive(plan.compressedFolder, partPath, keepPainting)) {
        QFile::remove(partPath);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(ToFsPath(partPath), ToFsPath(plan.archivePath), error);
    if (error) {
        QFile::remove(partPath);
        return false;
    }
    return true;
}

} // namespace

bool CFerroloDlg::CreatePackageArchive()
{
    const PackageArchivePlan plan = PlanPackageArchive(m_strSourceFolder, m_strPackageFolder);
    if (plan.archivePath.isEmpty())
        return false;

    // Whether or not the archive is written, the rest of the run works on the compressed
    // folder: the pack log lands in the package location and the temporary folder is removed.
    m_strPackageFolder = plan.compressedFolder;
    if (!WritePlannedArchive(plan, [this] { m_host.KeepPainting(); })) {
        // A run that leaves no archive must not end with the success message.
        AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + plan.archivePath);
        return false;
    }
    m_strResultPath = plan.archivePath;
    return true;
}
