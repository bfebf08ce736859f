// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "app/FerroloDlg.h"
#include "support/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <filesystem>
#include <system_error>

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

class FolderZipWriter {
public:
    FolderZipWriter(QuaZip& zip, const std::function<void()>& keepPainting)
        : m_zip(zip), m_keepPainting(keepPainting)
    {
        m_buffer.resize(static_cast<int>(kChunkSize));
    }

    // Adds the entries of `folder` under the name prefix `prefix` ("" or "a/b/").
    bool AddFolderContent(const QString& folder, const QString& prefix)
    {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (m_keepPainting)
                m_keepPainting();
            const QString name = prefix + entry.fileName();
            if (entry.isSymbolicLink() || entry.isJunction()) {
                // Never enter a linked folder: it can lead outside the package or in a loop.
                if (entry.isFile() && !AddFile(entry.filePath(), name))
                    return false;
            } else if (entry.isDir()) {
                if (!AddFolder(entry.filePath(), name + QLatin1Char('/')))
                    return false;
                if (!AddFolderContent(entry.filePath(), name + QLatin1Char('/')))
                    return false;
            } else if (entry.isFile()) {
                if (!AddFile(entry.filePath(), name))
                    return false;
            }
            // Anything else (a pipe, a device) holds no package data and might block a read.
        }
        return true;
    }

private:
    bool AddFolder(const QString& path, const QString& entryName)
    {
        m_zip.setUtf8Enabled(!IsAscii(entryName));
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName, path), nullptr, 0, 0, 0))
            return false;
        entry.close();
        return entry.getZipError() == ZIP_OK;
    }

    bool AddFile(const QString& path, const QString& entryName)
    {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            return false;
        const bool stored = IsStoredEntry(entryName);
        m_zip.setUtf8Enabled(!IsAscii(entryName));
        QuaZipFile entry(&m_zip);
        if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName, path), nullptr, 0,
                        stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION))
            return false;
        bool ok = true;
        for (;;) {
            const qint64 count = input.read(m_buffer.data(), kChunkSize);
            if (count < 0) {
                ok = false;
                break;
            }
            if (count == 0)
                break;
            if (entry.write(m_buffer.constData(), count) != count) {
                ok = false;
                break;
            }
            if (m_keepPainting)
                m_keepPainting();
        }
        entry.close();
        return ok && entry.getZipError() == ZIP_OK;
    }

    QuaZip& m_zip;
    const std::function<void()>& m_keepPainting;
    QByteArray m_buffer;
};

} // namespace

PackageArchivePlan PlanPackageArchive(const QString& sourceFolder, const QString& packageFolder,
                                      PathStyle style)
{
    PackageArchivePlan plan;
    const int nameAt = LastSeparatorOrSlash(sourceFolder, style);
    QString name = nameAt > 0 ? sourceFolder.mid(nameAt + 1) : QString();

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
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    FolderZipWriter writer(zip, keepPainting);
    const bool added = writer.AddFolderContent(folder, QString());
    zip.close();
    return added && zip.getZipError() == ZIP_OK;
}

bool CFerroloDlg::CreatePackageArchive()
{
    const PackageArchivePlan plan = PlanPackageArchive(m_strSourceFolder, m_strPackageFolder);
    if (plan.archivePath.isEmpty() || !QFileInfo(plan.compressedFolder).isDir())
        return false;
    if (!QDir().mkpath(plan.archiveFolder))
        return false;

    // The archive is written under a temporary name beside its final one and then moved
    // over it, so an archive of an earlier run is replaced only by a complete one.
    const QString partPath = plan.archivePath + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteFolderArchive(plan.compressedFolder, partPath, [this] { m_host.KeepPainting(); })) {
        QFile::remove(partPath);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(ToFsPath(partPath), ToFsPath(plan.archivePath), error);
    if (error) {
        QFile::remove(partPath);
        return false;
    }

    m_strPackageFolder = plan.compressedFolder;
    return true;
}
