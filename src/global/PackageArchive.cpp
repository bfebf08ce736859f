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

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

// Adds what the walk finds below the compressed folder: each folder before its content, in
// name order, files read from the open folder that holds them.
class ArchiveVisitor : public ITreeVisitor {
public:
    ArchiveVisitor(CZipWriter& writer, const QString& folder, const ArchiveLeftOut& leftOut)
        : m_writer(writer), m_folder(folder), m_leftOut(leftOut)
    {
    }

    bool Failed() const { return m_failed; }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        ZipEntryInfo info;
        info.name = folder.relativePath + '/';
        info.modified = folder.modifiedSeconds;
        info.mode = folder.mode;
        return Written(m_writer.AddFolder(info));
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        ZipEntryInfo info;
        info.name = file.relativePath;
        QFile content;
        int error = 0;
        if (!OpenContent(file, content, info, error)) {
            TreeEntry unreadable = file;
            unreadable.kind = TreeEntry::Kind::LeftOut;
            unreadable.reason = LeftOutReason::Unreadable;
            unreadable.error = error;
            return LeftOut(unreadable);
        }
        const ZipCompression compression =
            IsStoredEntry(info.name) ? ZipCompression::Store : ZipCompression::DeflateWhenSmaller;
        return Written(m_writer.AddFile(info, content, compression));
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        if (m_leftOut)
            m_leftOut(TreeEntryPath(m_folder, entry), entry);
        return WalkStep::Go;
    }

private:
    WalkStep Written(bool written)
    {
        m_failed = !written;
        return written ? WalkStep::Go : WalkStep::Stop;
    }

    // Opens the file the walk found and takes its size, time and permissions from the open
    // file, so that what is described is what is read.
    static bool OpenContent(const TreeEntry& file, QFile& content, ZipEntryInfo& info, int& error)
    {
#ifdef Q_OS_WIN
        content.setFileName(FromFsPath(file.path));
        if (!content.open(QIODevice::ReadOnly)) {
            error = EACCES;
            return false;
        }
        info.size = static_cast<quint64>(content.size());
        info.modified = file.modifiedSeconds;
        info.mode = file.mode;
#else
        // Non-blocking, so that a pipe put in the file's place cannot hang the run; it is then
        // no regular file and refused.
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (file.throughLink ? 0 : O_NOFOLLOW);
        const int fd = ::openat(file.folder->Fd(), file.name.constData(), flags);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
            || !content.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            error = fd < 0 ? errno : EINVAL;
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        info.size = static_cast<quint64>(status.st_size);
        info.modified = status.st_mtime;
        info.mode = status.st_mode;
#endif
        return true;
    }

    CZipWriter& m_writer;
    const QString m_folder;
    const ArchiveLeftOut& m_leftOut;
    bool m_failed = false;
};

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
                        const CZipWriter::Progress& progress, const ArchiveLeftOut& leftOut)
{
    CZipWriter writer;
    if (!writer.Open(zipPath, progress))
        return false;
    ArchiveVisitor visitor(writer, folder, leftOut);
    WalkOptions options;
    options.sortByName = true;
    // On failure the writer, going out of scope, removes the partial file.
    return WalkTree(folder, visitor, options) == WalkEnd::Walked && !visitor.Failed()
           && writer.Finish();
}

namespace {

// Writes the archive of the plan. The archive is written under a temporary name beside its
// final one and then moved over it, so an archive of an earlier run is replaced only by a
// complete one.
bool WritePlannedArchive(const PackageArchivePlan& plan, const CZipWriter::Progress& progress,
                         const ArchiveLeftOut& leftOut)
{
    if (!QFileInfo(plan.compressedFolder).isDir() || !QDir().mkpath(plan.archiveFolder))
        return false;
    const QString partPath = plan.archivePath + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteFolderArchive(plan.compressedFolder, partPath, progress, leftOut))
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
        return ReportWork({WorkPhase::Archiving, plan.archivePath, bytesDone, 0, true});
    };
    const ArchiveLeftOut leftOut = [this](const QString& path, const TreeEntry& entry) {
        AddWarningLine(LeftOutWarning(path, entry));
    };
    if (!WritePlannedArchive(plan, progress, leftOut)) {
        // A stopped run ends as stopped; a run that leaves no archive otherwise must not end
        // with the success message.
        if (!StopRequested())
            AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + plan.archivePath);
        return false;
    }
    m_strResultPath = plan.archivePath;
    return true;
}
