// The last output of a Global run: the package compressed into one .zpk file (an ordinary
// zip file) in the Archive folder of the package location.
#include "global/PackageArchive.h"

#include "global/ArchiveFileOpen.h"
#include "global/ListedEntryReader.h"
#include "global/PackageEntryList.h"

#include "platform/DiskFlush.h"
#include "platform/NativeFile.h"

#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/WindowsNames.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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
        if (!OpenWalkedContent(file, content, info, error, found))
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
    CListedEntryReader reader(sources);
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
            if (!writer.AddFile(entry.info, *entry.file, compression, &changed))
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
        name = QString::fromLatin1(kGlobalPackageFolderName);
    }

    const int locationAt = LastSeparatorOrSlash(packageRoot, style);
    if (locationAt < 0)
        return PackageArchivePlan();
    const QString location = packageRoot.left(locationAt > 0 ? locationAt : 1);
    const QString archive = QString::fromLatin1(kArchiveFolderName);
    plan.archiveFolder = locationAt > 0 ? JoinPath(location, archive, style) : location + archive;
    plan.archivePath = JoinPath(plan.archiveFolder, name + QLatin1String(kArchiveSuffix), style);
    return plan;
}

bool IsStoredEntry(const QByteArray& name)
{
    static const char* const kStored[] = {".jpg", ".png", ".dat"};
    const QByteArray suffix = name.right(4).toLower();
    return std::any_of(std::begin(kStored), std::end(kStored),
                       [&suffix](const char* stored) { return suffix == stored; });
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
