// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "global/PackageEntryList.h"

#include "app/FerroloDlg.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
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

ZipCompression CompressionOf(const QByteArray& name)
{
    return IsStoredEntry(name) ? ZipCompression::Store : ZipCompression::DeflateWhenSmaller;
}

#ifndef Q_OS_WIN
// Opens the regular file `name` of the open folder `folder` for its content and takes its
// size, time and permissions from the open file, so that what is described is what is read.
// Non-blocking, so that a pipe put in the file's place cannot hang the run; it is then no
// regular file and refused. False with the system's error number.
bool OpenContentAt(int folder, const QByteArray& name, bool followLink, QFile& content,
                   ZipEntryInfo& info, int& error)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = folder < 0 ? -1 : ::openat(folder, name.constData(), flags);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !content.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = folder < 0 ? ENOENT : fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    info.size = static_cast<quint64>(status.st_size);
    info.modified = status.st_mtime;
    info.mode = status.st_mode;
    return true;
}
#endif

// Opens the file the walk found.
bool OpenContent(const TreeEntry& file, QFile& content, ZipEntryInfo& info, int& error)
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
    return true;
#else
    return OpenContentAt(file.folder->Fd(), file.name, file.throughLink, content, info, error);
#endif
}

TreeEntry UnreadableEntry(TreeEntry entry, int error)
{
    entry.kind = TreeEntry::Kind::LeftOut;
    entry.reason = LeftOutReason::Unreadable;
    entry.error = error;
    return entry;
}

// Adds what the walk finds below a folder under `prefix`: each folder before its content,
// files read from the open folder that holds them. Entries named in `passOver` are already
// in the archive: a folder of them is entered without an entry of its own, a file passed over.
class ArchiveVisitor : public ITreeVisitor {
public:
    ArchiveVisitor(CZipWriter& writer, const QString& folder, const QByteArray& prefix,
                   const ArchiveLeftOut& leftOut, const QSet<QByteArray>& passOver = {})
        : m_writer(writer), m_folder(folder), m_prefix(prefix), m_leftOut(leftOut),
          m_passOver(passOver)
    {
    }

    bool Failed() const { return m_failed; }

    // Gives one folder entry of the walk to `content` instead: it is written with its "name/"
    // entry, then `content` writes what it holds; the walk does not enter it.
    void ReplaceFolder(const QByteArray& relativePath,
                       const std::function<bool(const QByteArray& prefix)>& content)
    {
        m_replacedFolder = relativePath;
        m_replacedContent = content;
    }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        if (m_passOver.contains(folder.relativePath))
            return WalkStep::Go;
        ZipEntryInfo info;
        info.name = m_prefix + folder.relativePath + '/';
        info.modified = folder.modifiedSeconds;
        info.mode = folder.mode;
        if (!m_writer.AddFolder(info))
            return Failed(true);
        if (m_replacedContent && folder.relativePath == m_replacedFolder)
            return m_replacedContent(info.name) ? WalkStep::Skip : Failed(true);
        return WalkStep::Go;
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        if (m_passOver.contains(file.relativePath))
            return WalkStep::Go;
        ZipEntryInfo info;
        info.name = m_prefix + file.relativePath;
        QFile content;
        int error = 0;
        if (!OpenContent(file, content, info, error))
            return LeftOut(UnreadableEntry(file, error));
        return Failed(!m_writer.AddFile(info, content, CompressionOf(info.name)));
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        if (m_leftOut)
            m_leftOut(TreeEntryPath(m_folder, entry), entry);
        return WalkStep::Go;
    }

private:
    WalkStep Failed(bool failed)
    {
        m_failed = failed;
        return failed ? WalkStep::Stop : WalkStep::Go;
    }

    CZipWriter& m_writer;
    const QString m_folder;
    const QByteArray m_prefix;
    const ArchiveLeftOut& m_leftOut;
    const QSet<QByteArray> m_passOver;
    QByteArray m_replacedFolder;
    std::function<bool(const QByteArray& prefix)> m_replacedContent;
    bool m_failed = false;
};

// Writes the package folder's content from the list of what it takes from the source: a file
// the run wrote into the package folder comes from there, any other from the source folder.
// Folders are opened one level at a time along the list's walk order, so no path is ever
// longer than a name. `taken` receives every listed entry that the package folder holds.
class ListedEntryWriter {
public:
    ListedEntryWriter(CZipWriter& writer, const PackageSources& sources,
                      const ArchiveLeftOut& leftOut)
        : m_writer(writer), m_sources(sources), m_leftOut(leftOut)
    {
    }

    bool Write(const QByteArray& prefix, QSet<QByteArray>& taken)
    {
        CPackageEntryList& list = *m_sources.entries;
        if (!list.Rewind() || !OpenRoots())
            return false;
        ListedEntry entry;
        while (list.Next(entry)) {
            Trail(entry.depth);
            const int slash = entry.relativePath.lastIndexOf('/');
            const QByteArray name = entry.relativePath.mid(slash + 1);
            if (entry.kind == TreeEntry::Kind::Folder) {
                ZipEntryInfo info;
                info.name = prefix + entry.relativePath + '/';
                info.modified = entry.modifiedSeconds;
                info.mode = entry.mode;
                if (!m_writer.AddFolder(info))
                    return false;
                if (Enter(entry, name))
                    taken.insert(entry.relativePath);
                continue;
            }
            ZipEntryInfo info;
            info.name = prefix + entry.relativePath;
            QFile content;
            int error = 0;
            if (OpenWritten(entry, name, content, info, error)) {
                taken.insert(entry.relativePath);
            } else if (!OpenListed(entry, name, content, info, error)) {
                TellUnreadable(entry, name, error);
                continue;
            }
            if (!m_writer.AddFile(info, content, CompressionOf(info.name)))
                return false;
        }
        return !list.ReadFailed();
    }

private:
    void TellUnreadable(const ListedEntry& listed, const QByteArray& name, int error)
    {
        if (!m_leftOut)
            return;
        TreeEntry entry;
        entry.name = name;
        entry.relativePath = listed.relativePath;
        entry.depth = listed.depth;
        entry.size = listed.size;
        m_leftOut(TreeEntryPath(m_sources.sourceFolder, entry), UnreadableEntry(entry, error));
    }

#ifdef Q_OS_WIN
    bool OpenRoots() { return true; }
    void Trail(int) {}

    static std::filesystem::path Below(const QString& root, const QByteArray& relativePath)
    {
        return ToFsPath(root) / ToFsPath(PathFromNativeBytes(relativePath));
    }

    bool Enter(const ListedEntry& listed, const QByteArray&)
    {
        std::error_code ec;
        return std::filesystem::is_directory(Below(m_sources.packageFolder, listed.relativePath), ec);
    }

    bool OpenWritten(const ListedEntry& listed, const QByteArray&, QFile& content,
                     ZipEntryInfo& info, int&)
    {
        const std::filesystem::path path = Below(m_sources.packageFolder, listed.relativePath);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return false;
        content.setFileName(FromFsPath(path));
        if (!content.open(QIODevice::ReadOnly))
            return false;
        info.size = static_cast<quint64>(content.size());
        info.modified = content.fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch();
        info.mode = listed.mode;
        return true;
    }

    bool OpenListed(const ListedEntry& listed, const QByteArray&, QFile& content,
                    ZipEntryInfo& info, int& error)
    {
        content.setFileName(FromFsPath(Below(m_sources.sourceFolder, listed.relativePath)));
        if (!content.open(QIODevice::ReadOnly)) {
            error = EACCES;
            return false;
        }
        info.size = static_cast<quint64>(content.size());
        info.modified = listed.modifiedSeconds;
        info.mode = listed.mode;
        return true;
    }
#else
    // The open folders along the current path, the walked folder first; -1 where the folder
    // is not there (the package folder holds only what the run wrote).
    struct Folders {
        std::vector<int> fds;
        ~Folders() { Trail(0); }
        void Trail(size_t depth)
        {
            while (fds.size() > depth) {
                if (fds.back() >= 0)
                    ::close(fds.back());
                fds.pop_back();
            }
        }
        int Last() const { return fds.empty() ? -1 : fds.back(); }
        // Opens `name` of the last folder; true when it is there.
        bool Enter(const QByteArray& name, bool followLink)
        {
            const int parent = Last();
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
            fds.push_back(parent < 0 ? -1 : ::openat(parent, name.constData(), flags));
            return fds.back() >= 0;
        }
    };

    bool OpenRoots()
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        m_source.fds.push_back(::open(NativePathBytes(m_sources.sourceFolder).constData(), flags));
        m_package.fds.push_back(::open(NativePathBytes(m_sources.packageFolder).constData(), flags));
        return m_source.Last() >= 0 && m_package.Last() >= 0;
    }

    void Trail(int depth)
    {
        m_source.Trail(size_t(depth));
        m_package.Trail(size_t(depth));
    }

    bool Enter(const ListedEntry& listed, const QByteArray& name)
    {
        m_source.Enter(name, listed.throughLink);
        return m_package.Enter(name, false);
    }

    bool OpenWritten(const ListedEntry&, const QByteArray& name, QFile& content,
                     ZipEntryInfo& info, int& error)
    {
        return m_package.Last() >= 0
               && OpenContentAt(m_package.Last(), name, false, content, info, error);
    }

    bool OpenListed(const ListedEntry& listed, const QByteArray& name, QFile& content,
                    ZipEntryInfo& info, int& error)
    {
        return OpenContentAt(m_source.Last(), name, listed.throughLink, content, info, error);
    }

    Folders m_source;
    Folders m_package;
#endif

    CZipWriter& m_writer;
    const PackageSources& m_sources;
    const ArchiveLeftOut& m_leftOut;
};

// Writes what the package folder holds under `prefix`: with a list, the listed entries first
// and then what only the package folder holds; without one, the package folder as it stands.
bool WritePackageContent(CZipWriter& writer, const PackageSources& sources,
                         const QByteArray& prefix, const ArchiveLeftOut& leftOut)
{
    QSet<QByteArray> taken;
    if (sources.entries) {
        ListedEntryWriter listed(writer, sources, leftOut);
        if (!listed.Write(prefix, taken))
            return false;
    }
    ArchiveVisitor visitor(writer, sources.packageFolder, prefix, leftOut, taken);
    WalkOptions options;
    options.sortByName = true;
    return WalkTree(sources.packageFolder, visitor, options) == WalkEnd::Walked
           && !visitor.Failed();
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
                        const CZipWriter::Progress& progress, const ArchiveLeftOut& leftOut,
                        const PackageSources& sources)
{
    CZipWriter writer;
    if (!writer.Open(zipPath, progress))
        return false;
    // On failure the writer, going out of scope, removes the partial file.
    if (sources.entries && sources.packageFolder == folder)
        return WritePackageContent(writer, sources, QByteArray(), leftOut) && writer.Finish();

    ArchiveVisitor visitor(writer, folder, QByteArray(), leftOut);
    if (sources.entries) {
        visitor.ReplaceFolder(NativePathBytes(LastPathComponent(sources.packageFolder)),
                              [&](const QByteArray& prefix) {
                                  return WritePackageContent(writer, sources, prefix, leftOut);
                              });
    }
    WalkOptions options;
    options.sortByName = true;
    return WalkTree(folder, visitor, options) == WalkEnd::Walked && !visitor.Failed()
           && writer.Finish();
}

namespace {

// Writes the archive of the plan. The archive is written under a temporary name beside its
// final one and then moved over it, so an archive of an earlier run is replaced only by a
// complete one.
bool WritePlannedArchive(const PackageArchivePlan& plan, const PackageSources& sources,
                         const CZipWriter::Progress& progress, const ArchiveLeftOut& leftOut)
{
    if (!QFileInfo(plan.compressedFolder).isDir() || !QDir().mkpath(plan.archiveFolder))
        return false;
    const QString partPath = plan.archivePath + QStringLiteral(".part-")
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteFolderArchive(plan.compressedFolder, partPath, progress, leftOut, sources))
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

    // The package folder holds only what the run wrote; the rest comes from the source as the
    // data copy listed it.
    PackageSources sources;
    sources.packageFolder = m_strPackageFolder;
    sources.entries = m_globalEntries.get();
    sources.sourceFolder = m_strSourceFolder;

    // Whether or not the archive is written, the rest of the run works on the compressed
    // folder: the pack log lands in the package location and the temporary folder is removed.
    m_strPackageFolder = plan.compressedFolder;
    // What the list holds is most of it; what the run wrote adds little.
    const quint64 total = m_globalEntries ? m_globalEntries->ByteCount() : 0;
    const CZipWriter::Progress progress = [this, &plan, total](quint64 bytesDone) {
        return ReportWork({WorkPhase::Archiving, plan.archivePath,
                           total ? qMin(bytesDone, total) : bytesDone, total, true});
    };
    // A listed file that cannot be read after all is not in the package: the run's counts
    // say what the archive holds.
    const QString sourceFolder = m_strSourceFolder;
    const ArchiveLeftOut leftOut = [this, &sourceFolder](const QString& path,
                                                         const TreeEntry& entry) {
        AddWarningLine(LeftOutWarning(path, entry));
        if (IsSameOrInside(path, sourceFolder) && m_nCopiedFileCount > 0) {
            --m_nCopiedFileCount;
            m_nCopiedByteCount -= qMin(m_nCopiedByteCount, entry.size);
        }
    };
    const bool written = WritePlannedArchive(plan, sources, progress, leftOut);
    m_globalEntries.reset();
    if (!written) {
        // A stopped run ends as stopped; a run that leaves no archive otherwise must not end
        // with the success message.
        if (!StopRequested())
            AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + plan.archivePath);
        return false;
    }
    m_strResultPath = plan.archivePath;
    return true;
}
