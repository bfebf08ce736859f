// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "app/FerroloDlg.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Index of the last separator of `path`, or of its last '/' when it has no native one.
int LastSeparatorOrSlash(const QString& path, PathStyle style)
{
    const int index = LastSeparatorIndex(path, style);
    return index >= 0 ? index : path.lastIndexOf(QLatin1Char('/'));
}

// A name on disk as the bytes of an entry name.
QByteArray NameBytes(const std::filesystem::path& name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.wstring()).toUtf8();
#else
    return QByteArray::fromStdString(name.native());
#endif
}

// A folder's time and permissions from one look at it.
bool ReadFolderInfo(const std::filesystem::path& path, ZipEntryInfo& info)
{
#ifdef Q_OS_WIN
    const QFileInfo folder(FromFsPath(path));
    if (!folder.isDir())
        return false;
    info.modified = folder.lastModified().toSecsSinceEpoch();
    info.mode = 0755;
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    info.modified = status.st_mtime;
    info.mode = status.st_mode;
#endif
    return true;
}

// Opens a regular file (a link followed) and takes its size, time and permissions from the
// open file, so that what is described is what is read.
bool OpenFileContent(const std::filesystem::path& path, QFile& file, ZipEntryInfo& info)
{
#ifdef Q_OS_WIN
    file.setFileName(FromFsPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo status(file);
    info.size = static_cast<quint64>(file.size());
    info.modified = status.lastModified().toSecsSinceEpoch();
    info.mode = status.isWritable() ? 0644 : 0444;
#else
    // Non-blocking, so that a pipe put in a file's place cannot hang the run; it is then no
    // regular file and refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    info.size = static_cast<quint64>(status.st_size);
    info.modified = status.st_mtime;
    info.mode = status.st_mode;
#endif
    return true;
}

// Adds the entries below `folder` in name order, each folder before its content. False when
// a folder or file cannot be read or the archive not written, so that nothing is left out
// unnoticed.
bool AddFolderContent(CZipWriter& writer, const std::filesystem::path& folder, const QByteArray& prefix)
{
    std::error_code error;
    std::vector<std::filesystem::path> names;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename());
    if (error)
        return false;
    std::sort(names.begin(), names.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return a.native() < b.native();
    });

    for (const std::filesystem::path& name : names) {
        const std::filesystem::path path = folder / name;
        const std::filesystem::file_status own = std::filesystem::symlink_status(path, error);
        if (error)
            return false;
        ZipEntryInfo info;
        info.name = prefix + NameBytes(name);
        if (std::filesystem::is_directory(own)) {
            info.name += '/';
            if (!ReadFolderInfo(path, info) || !writer.AddFolder(info)
                || !AddFolderContent(writer, path, info.name))
                return false;
            continue;
        }
        // A linked file is taken with its content; a linked folder is never entered, as it can
        // lead outside the package or round in a loop. A broken link holds nothing, and
        // anything else (a pipe, a device) holds no package data and might block a read.
        const bool isFile = std::filesystem::is_symlink(own)
                                ? std::filesystem::is_regular_file(std::filesystem::status(path, error))
                                : std::filesystem::is_regular_file(own);
        error.clear();
        if (!isFile)
            continue;
        QFile content;
        if (!OpenFileContent(path, content, info))
            return false;
        const ZipCompression compression =
            IsStoredEntry(info.name) ? ZipCompression::Store : ZipCompression::DeflateWhenSmaller;
        if (!writer.AddFile(info, content, compression))
            return false;
    }
    return true;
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

bool IsStoredEntry(const QByteArray& name)
{
    static const char* const kStored[] = {".jpg", ".png", ".dat"};
    const QByteArray suffix = name.right(4).toLower();
    return std::any_of(std::begin(kStored), std::end(kStored),
                       [&suffix](const char* stored) { return suffix == stored; });
}

bool WriteFolderArchive(const QString& folder, const QString& zipPath,
                        const CZipWriter::Progress& progress)
{
    CZipWriter writer;
    if (!writer.Open(zipPath, progress))
        return false;
    // On failure the writer, going out of scope, removes the partial file.
    return AddFolderContent(writer, ToFsPath(folder), QByteArray()) && writer.Finish();
}

namespace {

// Writes the archive of the plan. The archive is written under a temporary name beside its
// final one and then moved over it, so an archive of an earlier run is replaced only by a
// complete one.
bool WritePlannedArchive(const PackageArchivePlan& plan, const CZipWriter::Progress& progress)
{
    if (!QFileInfo(plan.compressedFolder).isDir() || !QDir().mkpath(plan.archiveFolder))
        return false;
    const QString partPath = plan.archivePath + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteFolderArchive(plan.compressedFolder, partPath, progress))
        return false;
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
    const CZipWriter::Progress progress = [this, &plan](quint64 bytesDone) {
        m_host.KeepPainting();
        m_host.ReportWork({WorkPhase::Archiving, plan.archivePath, bytesDone, 0, true});
        return !StopRequested();
    };
    if (!WritePlannedArchive(plan, progress)) {
        // A stopped run ends as stopped; a run that leaves no archive otherwise must not end
        // with the success message.
        if (!StopRequested())
            AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + plan.archivePath);
        return false;
    }
    m_strResultPath = plan.archivePath;
    return true;
}
