// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "global/PackageEntryList.h"

#include "platform/DiskFlush.h"
#include "platform/NativeFile.h"

#include "support/ChangingFiles.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/WindowsNames.h"
#include "support/WorkerThread.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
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
// Opens the regular file `name` of the open folder `folder` (-1: a folder that is not there)
// that the walk saw as `expected`, and looks at the open file, so that what is described is
// what is read; `found` tells what stands there (see OpenWalkedFile). The descriptor, or -1
// with the system's error number.
int OpenRegularFileAt(int folder, const QByteArray& name, bool followLink,
                      const FileIdentity& expected, struct stat& status, int& error,
                      posix_tree::WalkedFile& found)
{
    found = posix_tree::WalkedFile::Same;
    const int fd = folder < 0 ? -1
                              : posix_tree::OpenWalkedFile(folder, name.constData(), followLink,
                                                           expected, status, found);
    if (fd < 0)
        error = folder < 0 ? ENOENT : errno;
    return fd;
}

void TakeStatus(const struct stat& status, ZipEntryInfo& info)
{
    info.size = static_cast<quint64>(status.st_size);
    info.modified = status.st_mtime;
    info.mode = status.st_mode;
}

bool OpenContentAt(int folder, const QByteArray& name, bool followLink,
                   const FileIdentity& expected, CNativeFile& content, ZipEntryInfo& info,
                   int& error, posix_tree::WalkedFile& found)
{
    struct stat status {};
    const int fd = OpenRegularFileAt(folder, name, followLink, expected, status, error, found);
    if (fd < 0)
        return false;
    content.Adopt(fd);
    TakeStatus(status, info);
    return true;
}
#endif

// What stands where the walk saw a file (on Windows, whose walk tells no identity, always the
// same file).
#ifdef Q_OS_WIN
enum class FoundFile { Same, Another, Replaced };
#else
using FoundFile = posix_tree::WalkedFile;
#endif

// Opens the file the walk found; `found` tells what stands in its place now.
bool OpenContent(const TreeEntry& file, CNativeFile& content, ZipEntryInfo& info, int& error,
                 FoundFile& found)
{
    found = FoundFile::Same;
#ifdef Q_OS_WIN
    if (!content.OpenRead(NativePath::FromFs(file.path))) {
        error = EACCES;
        return false;
    }
    info.size = static_cast<quint64>(content.Size());
    info.modified = file.modifiedSeconds;
    info.mode = file.mode;
    return true;
#else
    return OpenContentAt(file.folder->Fd(), file.name, file.throughLink, file.identity, content,
                         info, error, found);
#endif
}

ErrorRecord FolderUnreadable(const QString& folder)
{
    return ErrorRecord{QStringLiteral("cannot read"), folder, QStringLiteral("the folder could not be searched")};
}

// Adds what the walk finds below a folder under `prefix`: each folder before its content,
// files read from the open folder that holds them. Entries named in `passOver` are already
// in the archive: a folder of them is entered without an entry of its own, a file passed over.
// A name Windows cannot hold (a linked file gathered under its own name) is left out with
// what is below it: unpacked there it could name another path.
class ArchiveVisitor : public ITreeVisitor {
public:
    ArchiveVisitor(CZipWriter& writer, const QString& folder, const QByteArray& prefix,
                   const ArchiveLeftOut& leftOut, const ArchiveChanged& changed,
                   const QSet<QByteArray>& passOver)
        : m_writer(writer), m_folder(folder), m_prefix(prefix), m_leftOut(leftOut),
          m_changed(changed), m_passOver(passOver)
    {
    }

    bool Failed() const { return m_failed; }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        if (m_passOver.contains(folder.relativePath))
            return WalkStep::Go;
        if (!IsWindowsName(folder.name)) {
            LeftOut(LeftOutEntry(folder, LeftOutReason::WindowsName));
            return WalkStep::Skip;
        }
        ZipEntryInfo info;
        info.name = m_prefix + folder.relativePath + '/';
        info.modified = folder.modifiedSeconds;
        info.mode = folder.mode;
        return Failed(!m_writer.AddFolder(info));
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        if (m_passOver.contains(file.relativePath))
            return WalkStep::Go;
        if (!IsWindowsName(file.name))
            return LeftOut(LeftOutEntry(file, LeftOutReason::WindowsName));
        ZipEntryInfo info;
        info.name = m_prefix + file.relativePath;
        CNativeFile content;
        int error = 0;
        FoundFile found = FoundFile::Same;
        if (!OpenContent(file, content, info, error, found))
            return LeftOut(found == FoundFile::Replaced ? LeftOutEntry(file, LeftOutReason::Replaced)
                                                        : LeftOutEntry(file, LeftOutReason::Unreadable, error));
        bool changed = false;
        if (!m_writer.AddFile(info, content, CompressionOf(info.name), &changed))
            return Failed(true);
        if ((changed || found == FoundFile::Another) && m_changed)
            m_changed(TreeEntryPath(m_folder, file));
        return WalkStep::Go;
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
    const ArchiveChanged& m_changed;
    const QSet<QByteArray> m_passOver;
    bool m_failed = false;
};

// A file up to this size is read whole ahead of the writer; a larger one is handed over open.
constexpr quint64 kReadAheadFileSize = 1 << 20;
// What the reading thread may hold ahead of the writer.
constexpr quint64 kReadAheadBytes = 2 << 20;
constexpr size_t kReadAheadEntries = 256;

// One listed entry as the reading thread found it.
struct PreparedEntry {
    ListedEntry listed;
    QByteArray name;          // its own name
    bool inPackage = false;   // the package folder holds it: the run wrote it there
    int error = 0;            // a file that cannot be read: why
    FoundFile found = FoundFile::Same;  // what stands where the walk saw the file
    ZipEntryInfo info;        // a file's size, time and permissions as it was opened
    bool whole = false;       // `content` holds the file
    bool changed = false;     // it kept changing while it was read: `content` is its last read
    QByteArray content;
#ifdef Q_OS_WIN
    QString path;             // a larger file, to be opened by the writer
#else
    int fd = -1;              // a larger file, open at its start
#endif
};

// Goes through the list on a thread of its own, a little ahead of the writer: opens each file
// where it lies (in the package folder when the run wrote it there, in the source otherwise)
// and reads the small ones whole, so that reading and writing the archive take a core each.
// Folders are opened one level at a time along the list's walk order, so no path is ever
// longer than a name.
class ListedEntryReader {
public:
    explicit ListedEntryReader(const PackageSources& sources) : m_sources(sources) {}

    ~ListedEntryReader()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (PreparedEntry& entry : m_queue)
            Discard(entry);
    }

    bool Start()
    {
        if (!m_sources.entries->Rewind() || !OpenRoots())
            return false;
        // Without a thread of its own the reader reads each entry when it is asked for.
        m_thread = StartWorkerThread([this] { Run(); });
        return true;
    }

    // The next entry in list order; false at the end, and when the list could not be read
    // (Failed() then).
    bool Next(PreparedEntry& entry)
    {
        if (!m_thread.joinable())
            return ReadNext(entry);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
        if (m_queue.empty())
            return false;
        entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_heldBytes -= entry.content.size();
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    bool Failed() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failed;
    }

    // Closes what a prepared entry holds open.
    static void Discard(PreparedEntry& entry)
    {
#ifndef Q_OS_WIN
        if (entry.fd >= 0)
            ::close(entry.fd);
        entry.fd = -1;
#else
        Q_UNUSED(entry);
#endif
    }

private:
    // Reads and prepares the next entry on the calling thread.
    bool ReadNext(PreparedEntry& entry)
    {
        entry = PreparedEntry();
        CPackageEntryList& list = *m_sources.entries;
        if (list.Next(entry.listed)) {
            Prepare(entry);
            return true;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = list.ReadFailed();
        return false;
    }

    void Run()
    {
        CPackageEntryList& list = *m_sources.entries;
        PreparedEntry entry;
        while (list.Next(entry.listed)) {
            Prepare(entry);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stop
                       || (m_queue.size() < kReadAheadEntries && m_heldBytes < kReadAheadBytes);
            });
            if (m_stop) {
                Discard(entry);
                return;
            }
            m_heldBytes += entry.content.size();
            m_queue.push_back(std::move(entry));
            entry = PreparedEntry();
            lock.unlock();
            m_changed.notify_all();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = list.ReadFailed();
        m_done = true;
        m_changed.notify_all();
    }

    // Reads a small file whole into the entry, and once more when it changed meanwhile (its
    // size or time moved, or it ended before or after that size); `entry.changed` when it
    // changed again, the content then being what that read found, up to the size the file had
    // when it began. False, with the file at its start and its size in the entry, when it grew
    // too large to be read ahead: the writer reads it. A file that cannot be read gets its
    // error in the entry.
    static bool ReadAhead(CNativeFile& file, PreparedEntry& entry)
    {
        for (int read = 0;; ++read) {
            const FileStamp before = file.Stamp();
            entry.info.size = static_cast<quint64>(qMax<qint64>(before.size, 0));
            if (entry.info.size > kReadAheadFileSize)
                return false;
            // A byte more than the size shows a file that grew.
            entry.content.resize(int(entry.info.size) + 1);
            const qint64 done = file.Read(entry.content.data(), entry.content.size());
            ReportContentRead(entry.name);
            if (before.size < 0 || done < 0) {
                entry.error = EIO;
                return true;
            }
            const bool steady = done == before.size && file.Stamp() == before;
            entry.content.truncate(int(qMin(done, before.size)));
            entry.info.size = static_cast<quint64>(entry.content.size());
            if (steady || read == 1) {
                entry.changed = !steady;
                return true;
            }
            if (!file.Seek(0)) {
                entry.error = EIO;
                return true;
            }
        }
    }

    void Prepare(PreparedEntry& entry)
    {
        const ListedEntry& listed = entry.listed;
        Trail(listed.depth);
        entry.name = listed.relativePath.mid(listed.relativePath.lastIndexOf('/') + 1);
        if (listed.kind == TreeEntry::Kind::Folder) {
            entry.inPackage = Enter(entry);
            return;
        }
        entry.inPackage = OpenWritten(entry);
        if (!entry.inPackage)
            OpenListed(entry);
    }

#ifdef Q_OS_WIN
    bool OpenRoots() { return true; }
    void Trail(int) {}

    static std::filesystem::path Below(const QString& root, const QByteArray& relativePath)
    {
        return ToFsPath(root) / ToFsPath(PathFromNativeBytes(relativePath));
    }

    bool Enter(const PreparedEntry& entry)
    {
        std::error_code ec;
        return std::filesystem::is_directory(Below(m_sources.packageFolder, entry.listed.relativePath), ec);
    }

    // Opens the file at `path`, reads a small one whole; false with nothing read when it
    // cannot be opened.
    static bool OpenAt(const std::filesystem::path& path, PreparedEntry& entry)
    {
        CNativeFile file;
        if (!file.OpenRead(NativePath::FromFs(path))) {
            entry.error = EACCES;
            return false;
        }
        entry.error = 0;
        entry.info.size = static_cast<quint64>(file.Size());
        entry.info.modified = entry.listed.modifiedSeconds;
        entry.info.mode = entry.listed.mode;
        entry.whole = entry.info.size <= kReadAheadFileSize && ReadAhead(file, entry);
        if (!entry.whole)
            entry.path = FromFsPath(path);
        return true;
    }

    bool OpenWritten(PreparedEntry& entry)
    {
        const std::filesystem::path path = Below(m_sources.packageFolder, entry.listed.relativePath);
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) && OpenAt(path, entry);
    }

    void OpenListed(PreparedEntry& entry)
    {
        OpenAt(Below(m_sources.sourceFolder, entry.listed.relativePath), entry);
    }
#else
    // The open folders along the current path, the walked folder first; absent where the
    // folder is not there (the package folder holds only what the run wrote). A trail holds
    // few of them open however deep the path goes.
    struct Folders {
        posix_tree::FolderTrail trail;
        void Trail(size_t depth)
        {
            while (trail.Depth() > depth)
                trail.Pop();
        }
        int Last() const { return trail.IsEmpty() || !trail.Last() ? -1 : trail.Last()->Fd(); }
        // Opens `path` as the first folder; true when it is there.
        bool OpenRoot(const QString& path)
        {
            const int fd = ::open(NativePathBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            trail.Push(std::make_shared<const FolderHandle>(fd));
            return true;
        }
        // Opens `name` of the last folder; true when it is there.
        bool Enter(const QByteArray& name, bool followLink)
        {
            const int parent = Last();
            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
            const int fd = parent < 0 ? -1 : ::openat(parent, name.constData(), flags);
            if (fd < 0) {
                trail.PushAbsent();
                return false;
            }
            trail.Push(std::make_shared<const FolderHandle>(fd), name.toStdString(), followLink);
            return true;
        }
    };

    bool OpenRoots()
    {
        return m_source.OpenRoot(m_sources.sourceFolder) && m_package.OpenRoot(m_sources.packageFolder);
    }

    void Trail(int depth)
    {
        m_source.Trail(size_t(depth));
        m_package.Trail(size_t(depth));
    }

    bool Enter(const PreparedEntry& entry)
    {
        m_source.Enter(entry.name, entry.listed.throughLink);
        return m_package.Enter(entry.name, false);
    }

    // Opens the regular file of the entry in `folder` (the one the walk saw, when `expected`
    // is known); reads a small one whole.
    static bool OpenAt(int folder, bool followLink, const FileIdentity& expected, PreparedEntry& entry)
    {
        struct stat status {};
        const int fd = OpenRegularFileAt(folder, entry.name, followLink, expected, status,
                                         entry.error, entry.found);
        if (fd < 0)
            return false;
        entry.error = 0;
        TakeStatus(status, entry.info);
        CNativeFile file;
        file.Adopt(fd);
        entry.whole = entry.info.size <= kReadAheadFileSize && ReadAhead(file, entry);
        if (!entry.whole)
            entry.fd = file.Release();
        return true;
    }

    bool OpenWritten(PreparedEntry& entry)
    {
        // The run's own file, which the walk of the source never saw.
        return m_package.Last() >= 0 && OpenAt(m_package.Last(), false, FileIdentity(), entry);
    }

    void OpenListed(PreparedEntry& entry)
    {
        OpenAt(m_source.Last(), entry.listed.throughLink, entry.listed.identity, entry);
    }

    Folders m_source;
    Folders m_package;
#endif

    const PackageSources& m_sources;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PreparedEntry> m_queue;
    quint64 m_heldBytes = 0;
    bool m_stop = false;
    bool m_done = false;
    bool m_failed = false;
};

// Writes the package folder's content from the list of what it takes from the source: a file
// the run wrote into the package folder comes from there, any other from the source folder.
// `taken` receives every listed entry that the package folder holds.
bool WriteListedEntries(CZipWriter& writer, const PackageSources& sources,
                        const QByteArray& prefix, const ArchiveLeftOut& leftOut,
                        const ArchiveChanged& changedFile, QSet<QByteArray>& taken,
                        ErrorRecord& failure)
{
    const ErrorRecord listUnreadable{QString(), QString(),
                                     QStringLiteral("the list of the package's entries could not be read back")};
    ListedEntryReader reader(sources);
    if (!reader.Start()) {
        failure = listUnreadable;
        return false;
    }
    PreparedEntry entry;
    while (reader.Next(entry)) {
        const ListedEntry& listed = entry.listed;
        if (entry.inPackage)
            taken.insert(listed.relativePath);
        if (listed.kind == TreeEntry::Kind::Folder) {
            ZipEntryInfo info;
            info.name = prefix + listed.relativePath + '/';
            info.modified = listed.modifiedSeconds;
            info.mode = listed.mode;
            if (!writer.AddFolder(info))
                return false;
            continue;
        }
        const bool replaced = entry.found == FoundFile::Replaced;
        if (entry.error != 0 || replaced) {
            if (leftOut) {
                TreeEntry file;
                file.name = entry.name;
                file.relativePath = listed.relativePath;
                file.depth = listed.depth;
                file.size = listed.size;
                leftOut(TreeEntryPath(sources.sourceFolder, file),
                        replaced ? LeftOutEntry(file, LeftOutReason::Replaced)
                                 : LeftOutEntry(file, LeftOutReason::Unreadable, entry.error));
            }
            continue;
        }
        entry.info.name = prefix + listed.relativePath;
        const ZipCompression compression = CompressionOf(entry.info.name);
        bool changed = entry.changed;
        if (entry.whole) {
            if (!writer.AddFile(entry.info, entry.content, compression))
                return false;
        } else {
            CNativeFile large;
#ifdef Q_OS_WIN
            if (!large.OpenRead(entry.path))
                return false;
#else
            large.Adopt(entry.fd);
            entry.fd = -1;
#endif
            if (!writer.AddFile(entry.info, large, compression, &changed))
                return false;
        }
        // Another file than the walk saw is the file as it is now: it changed all the same.
        if ((changed || entry.found == FoundFile::Another) && changedFile) {
            TreeEntry file;
            file.relativePath = listed.relativePath;
            changedFile(TreeEntryPath(sources.sourceFolder, file));
        }
    }
    if (reader.Failed())
        failure = listUnreadable;
    return !reader.Failed();
}

// Writes what the package folder holds under `prefix`: with a list, the listed entries first
// and then what only the package folder holds; without one, the package folder as it stands.
bool WritePackageContent(CZipWriter& writer, const PackageSources& sources,
                         const QByteArray& prefix, const ArchiveLeftOut& leftOut,
                         const ArchiveChanged& changed, ErrorRecord& failure)
{
    QSet<QByteArray> taken;
    if (sources.entries
        && !WriteListedEntries(writer, sources, prefix, leftOut, changed, taken, failure))
        return false;
    ArchiveVisitor visitor(writer, sources.packageFolder, prefix, leftOut, changed, taken);
    WalkOptions options;
    options.sortByName = true;
    if (WalkTree(sources.packageFolder, visitor, options) != WalkEnd::Walked) {
        failure = FolderUnreadable(sources.packageFolder);
        return false;
    }
    return !visitor.Failed();
}

// The package folder as the walk of its parent decides it: its time and permissions.
bool FindPackageFolderEntry(const QString& packageFolder, TreeEntry& found)
{
    const NativePath path(packageFolder);
    const QByteArray name = NativePathBytes(path.Name());
    std::vector<TreeEntry> entries;
    if (!ListFolder(path.Parent(), entries))
        return false;
    const auto entry = std::find_if(entries.begin(), entries.end(), [&name](const TreeEntry& e) {
        return e.kind == TreeEntry::Kind::Folder && e.name == name;
    });
    if (entry == entries.end())
        return false;
    found = *entry;
    return true;
}

// Writes a zip file at `zipPath` holding the content of `sources` (WritePackageContent): below
// a "<topFolder>/" entry for the package folder itself, or at the top when `topFolder` is
// empty. On failure the zip file is removed and `failure` (when given) says why.
bool WriteArchiveFile(const QString& zipPath, const QByteArray& topFolder,
                      const PackageSources& sources, const CStopToken& stop,
                      const ProgressReport& progress, const ArchiveLeftOut& leftOut,
                      const ArchiveChanged& changed, ErrorRecord* failure)
{
    CZipWriter writer;
    // What failed outside the writer; the writer's own failure, when it has one, came first.
    ErrorRecord readFailure;
    const auto failed = [&]() {
        if (failure)
            *failure = writer.Error().IsSet() ? writer.Error() : readFailure;
        return false;
    };
    if (!writer.Open(zipPath, stop, progress))
        return failed();
    // On failure the writer, going out of scope, removes the partial file.
    QByteArray prefix;
    if (!topFolder.isEmpty()) {
        TreeEntry folder;
        if (!FindPackageFolderEntry(sources.packageFolder, folder)) {
            readFailure = FolderUnreadable(sources.packageFolder);
            return failed();
        }
        ZipEntryInfo info;
        info.name = topFolder + '/';
        info.modified = folder.modifiedSeconds;
        info.mode = folder.mode;
        if (!writer.AddFolder(info))
            return failed();
        prefix = info.name;
    }
    return (WritePackageContent(writer, sources, prefix, leftOut, changed, readFailure)
            && writer.Finish())
           || failed();
}

} // namespace

PackageArchivePlan PlanPackageArchive(const QString& sourceFolder, const QString& packageFolder,
                                      PathStyle style)
{
    PackageArchivePlan plan;
    QString name = SourceNameTail(sourceFolder, style).mid(1);

    // With a name part the package folder is <location>/Package/<name>, archived under its
    // name. Without one the package folder is <location>/Package itself.
    QString packageRoot = packageFolder;
    if (!name.isEmpty()) {
        const int parentAt = LastSeparatorOrSlash(packageFolder, style);
        if (parentAt > 0)
            packageRoot = packageFolder.left(parentAt);
        plan.topFolder = name;
    } else {
        name = QStringLiteral("Package");
    }

    const int locationAt = LastSeparatorOrSlash(packageRoot, style);
    if (locationAt < 0)
        return PackageArchivePlan();
    const QString location = packageRoot.left(locationAt > 0 ? locationAt : 1);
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

bool WriteFolderArchive(const QString& folder, const QString& zipPath, const CStopToken& stop,
                        const ProgressReport& progress, const ArchiveLeftOut& leftOut,
                        const ArchiveChanged& changed, ErrorRecord* failure)
{
    PackageSources sources;
    sources.packageFolder = folder;
    return WriteArchiveFile(zipPath, QByteArray(), sources, stop, progress, leftOut, changed,
                            failure);
}

bool WritePackageArchive(const PackageArchivePlan& plan, const PackageSources& sources,
                         const CStopToken& stop, const ProgressReport& progress,
                         const ArchiveLeftOut& leftOut, const ArchiveChanged& changed,
                         ErrorRecord* failure)
{
    const auto failed = [failure](const ErrorRecord& why) {
        if (failure)
            *failure = why;
        return false;
    };
    std::error_code error;
    if (!std::filesystem::is_directory(NativePath(sources.packageFolder).Fs(), error))
        return failed(ErrorRecord{QString(), sources.packageFolder, QStringLiteral("is no folder")});
    const bool madeFolder =
        std::filesystem::create_directories(NativePath(plan.archiveFolder).Fs(), error);
    if (error)
        return failed(ErrorCodeRecord(QStringLiteral("cannot create"), plan.archiveFolder, error));
    // A run that ends without its archive leaves no empty folder that it made; one that was
    // there before stays, and so does one that something else put a file into meanwhile.
    const auto removeMadeFolder = [&plan, madeFolder]() {
        std::error_code ignored;
        if (madeFolder)
            std::filesystem::remove(NativePath(plan.archiveFolder).Fs(), ignored);
    };
    // A run that was killed left its unfinished archive; only one run at a time packs into a
    // package location, so any such file of this name is no other run's.
    const QString partPrefix = LastPathComponent(plan.archivePath) + QLatin1String(kPartNameMark);
    for (const QString& stale : ListEntryNames(plan.archiveFolder)) {
        if (stale.startsWith(partPrefix))
            DeleteFileEntry(JoinPath(plan.archiveFolder, stale));
    }
    const QString partPath = plan.archivePath + QLatin1String(kPartNameMark)
                             + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (!WriteArchiveFile(partPath, NativePathBytes(plan.topFolder), sources, stop, progress,
                          leftOut, changed, failure)) {
        removeMadeFolder();
        return false;
    }
    std::filesystem::rename(NativePath(partPath).Fs(), NativePath(plan.archivePath).Fs(), error);
    if (error) {
        DeleteFileEntry(partPath);
        removeMadeFolder();
        return failed(ErrorCodeRecord(QStringLiteral("cannot rename"), partPath, error));
    }
    // The new name on the disk too: a power cut must not bring back the earlier archive, or none.
    QString reason;
    if (!SyncFolder(plan.archiveFolder, &reason))
        return failed(ErrorRecord{QStringLiteral("cannot write"), plan.archiveFolder, reason});
    return true;
}
