// Writes one folder into a zip file with one of the writers and prints the seconds it took:
//
//   zipbench ferrolo FOLDER ARCHIVE      WritePackageArchive (our zip writer, as a Global run
//                                        archives: the folder listed by one walk, each file
//                                        read from it ahead of the writer)
//   zipbench quazip FOLDER ARCHIVE       the QuaZip writer that it replaced, kept here as it was
//   zipbench libarchive FOLDER ARCHIVE   libarchive's zip writer (when built with libarchive)
//   zipbench libzip FOLDER ARCHIVE       libzip (when built with libzip)
//
// All take the same entries in the same order, store .jpg, .png and .dat files and deflate the
// rest at the default level.
#include "global/PackageArchive.h"
#include "global/PackageEntryList.h"
#include "support/FileSystem.h"
#include "support/TreeWalk.h"

#include <QElapsedTimer>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#if defined(ZIPBENCH_WITH_LIBARCHIVE)
#include <archive.h>
#include <archive_entry.h>
#endif
#if defined(ZIPBENCH_WITH_LIBZIP)
#include ZIPBENCH_LIBZIP_HEADER
#endif

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// ---- the QuaZip writer as it was ---------------------------------------------------------

constexpr qint64 kChunkSize = 1 << 20;

// Stops at the first UTF-16 unit of 0x80 or more, so an empty text counts as ASCII. Half of a
// surrogate pair is above that limit as well, so characters outside the basic plane are caught
// without being decoded.
bool IsAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// One thing to archive, filled by CollectEntries: `path` is where it lies on disk, `name` is what
// the archive calls it, relative to the packed folder and with forward slashes. A folder's name
// ends in a slash.
struct ArchiveEntry {
    QString path;
    QString name;
    bool folder = false;
};

bool CollectEntries(const QString& folder, const QString& prefix, std::vector<ArchiveEntry>& entries)
{
    std::error_code error;
    std::filesystem::directory_iterator it(ToFsPath(folder), error);
    if (error)
        return false;
    QStringList names;
    // A failed increment also ends the loop, so `error` has to be looked at again afterwards to
    // tell a folder read to its end from one that broke off halfway.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.append(FromFsPath(it->path().filename()));
    if (error)
        return false;
    // The directory iterator promises no order. Sorting makes the entry order repeatable; it
    // compares code units, so "B.txt" comes before "a.txt".
    names.sort();

    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const std::filesystem::path fsPath = ToFsPath(path);
        // Looks at the name itself without following a link. With status() here, a link to a
        // folder would count as a folder and the recursion could run in a circle.
        const std::filesystem::file_status own = std::filesystem::symlink_status(fsPath, error);
        if (error)
            return false;
        if (std::filesystem::is_symlink(own)) {
            // A link to a regular file is archived as a file with the target's content. Links to
            // folders and links that lead nowhere are left out.
            if (std::filesystem::is_regular_file(std::filesystem::status(fsPath, error)))
                entries.push_back({path, prefix + name, false});
            // A link whose target cannot be examined is merely skipped; it does not make the
            // listing fail.
            error.clear();
        } else if (std::filesystem::is_directory(own)) {
            const QString folderName = prefix + name + QLatin1Char('/');
            entries.push_back({path, folderName, true});
            if (!CollectEntries(path, folderName, entries))
                return false;
        } else if (std::filesystem::is_regular_file(own)) {
            // Sockets, pipes and devices match none of the branches and are passed over without an
            // error.
            entries.push_back({path, prefix + name, false});
        }
    }
    return true;
}

// Writes one entry into the open archive. The caller lends `buffer` so that all entries share one
// allocation; its size is the most that is read at once.
bool WriteEntry(QuaZip& zip, const ArchiveEntry& entry, QByteArray& buffer)
{
    QuaZipFile output(&zip);
    if (entry.folder) {
        // A folder is an entry without data: no password, checksum 0, method 0 (stored) and level
        // 0.
        if (!output.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path), nullptr, 0, 0, 0))
            return false;
        output.close();
        // Closing finishes the entry in the archive and can itself fail, so the error is asked for
        // only after it.
        return output.getZipError() == ZIP_OK;
    }

    QFile input(entry.path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const bool stored = IsStoredEntry(entry.name.toUtf8());
    if (!output.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name, entry.path), nullptr, 0,
                     stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION))
        return false;
    bool ok = true;
    for (;;) {
        const qint64 count = input.read(buffer.data(), buffer.size());
        // read() gives 0 at the end of the file and -1 on an error; only the first leaves the
        // entry good.
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (output.write(buffer.constData(), count) != count) {
            ok = false;
            break;
        }
    }
    // Reached after a failed read or write too, so the entry is closed in either case, and `ok`
    // still carries the failure into the result.
    output.close();
    return ok && output.getZipError() == ZIP_OK;
}

bool WriteWithQuaZip(const QString& folder, const QString& zipPath)
{
    std::vector<ArchiveEntry> entries;
    if (!CollectEntries(folder, QString(), entries))
        return false;
    QuaZip zip(zipPath);
    bool asciiOnly = true;
    for (const ArchiveEntry& entry : entries)
        asciiOnly = asciiOnly && IsAscii(entry.name);
    // The choice holds for the whole archive and is made before it is opened: a single name beyond
    // ASCII turns UTF-8 on for all the entries.
    zip.setUtf8Enabled(!asciiOnly);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QByteArray buffer(static_cast<int>(kChunkSize), Qt::Uninitialized);
    bool written = true;
    for (const ArchiveEntry& entry : entries) {
        if (!WriteEntry(zip, entry, buffer)) {
            written = false;
            break;
        }
    }
    // Closing writes the central directory, without which the entries cannot be found. This also
    // runs after a failed entry, and the result needs both the entries and the closing to have
    // succeeded.
    zip.close();
    return written && zip.getZipError() == ZIP_OK;
}

#if defined(ZIPBENCH_WITH_LIBARCHIVE)
// Streams each entry: libarchive writes a local header without sizes and a data descriptor
// after the data.
bool WriteWithLibarchive(const QString& folder, const QString& zipPath)
{
    std::vector<ArchiveEntry> entries;
    if (!CollectEntries(folder, QString(), entries))
        return false;
    archive* zip = archive_write_new();
    // The file is opened only when the format was accepted. The encoded path is a temporary that
    // lives to the end of this statement, long enough for the call.
    bool written = archive_write_set_format_zip(zip) == ARCHIVE_OK
                   && archive_write_open_filename(zip, QFile::encodeName(zipPath).constData()) == ARCHIVE_OK;
    QByteArray buffer(static_cast<int>(kChunkSize), Qt::Uninitialized);
    for (auto entry = entries.begin(); written && entry != entries.end(); ++entry) {
        const QByteArray name = QFile::encodeName(entry->name);
        const QFileInfo info(entry->path);
        archive_entry* header = archive_entry_new();
        archive_entry_set_pathname(header, name.constData());
        archive_entry_set_filetype(header, entry->folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(header, entry->folder ? 0755 : 0644);
        archive_entry_set_size(header, entry->folder ? 0 : info.size());
        archive_entry_set_mtime(header, info.lastModified().toSecsSinceEpoch(), 0);
        // The compression is a setting of the writer, not of the entry, and counts for headers
        // written after it. It must therefore be set before each archive_write_header, or an entry
        // would inherit the choice of the one before.
        if (IsStoredEntry(name))
            archive_write_zip_set_compression_store(zip);
        else
            archive_write_zip_set_compression_deflate(zip);
        written = archive_write_header(zip, header) == ARCHIVE_OK;
        archive_entry_free(header);
        // After a failed header, `continue` leads to the loop's condition, which ends the loop. A
        // folder has no data to send.
        if (!written || entry->folder)
            continue;
        QFile input(entry->path);
        written = input.open(QIODevice::ReadOnly);
        // A count of 0 ends the file. A count of -1 enters the body, where it clears `written`,
        // and that ends both this loop and the outer one.
        for (qint64 count = 0; written && (count = input.read(buffer.data(), buffer.size())) != 0;)
            written = count > 0 && archive_write_data(zip, buffer.constData(), size_t(count)) == count;
    }
    // The close stands first so that `written` being false cannot skip it. It writes the central
    // directory, so its own failure spoils the archive as well.
    written = archive_write_close(zip) == ARCHIVE_OK && written;
    archive_write_free(zip);
    return written;
}
#endif

#if defined(ZIPBENCH_WITH_LIBZIP)
// libzip gathers the entries and writes the whole archive when it is closed, into a temporary
// file that then takes the archive's name.
bool WriteWithLibzip(const QString& folder, const QString& zipPath)
{
    std::vector<ArchiveEntry> entries;
    if (!CollectEntries(folder, QString(), entries))
        return false;
    int error = 0;
    // ZIP_EXCL makes the opening fail when the archive already exists, so a run never adds to the
    // result of an earlier one.
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip)
        return false;
    bool added = true;
    for (auto entry = entries.begin(); added && entry != entries.end(); ++entry) {
        const QByteArray name = QFile::encodeName(entry->name);
        zip_int64_t index = -1;
        if (entry->folder) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_GUESS);
        } else {
            // Start 0 and length 0 mean the whole file.
            zip_source_t* source = zip_source_file(zip, QFile::encodeName(entry->path).constData(), 0, 0);
            index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_GUESS) : -1;
            // zip_file_add takes over the source only when it succeeds. After a failure it still
            // belongs to this function and has to be freed here; freeing it after a success would
            // release it twice.
            if (index < 0 && source)
                zip_source_free(source);
        }
        // A negative index stops the chain before it is cast to an unsigned number.
        added = index >= 0
                && zip_set_file_compression(zip, zip_uint64_t(index),
                                            IsStoredEntry(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0
                && zip_file_set_mtime(zip, zip_uint64_t(index),
                                      QFileInfo(entry->path).lastModified().toSecsSinceEpoch(), 0) == 0;
    }
    if (!added) {
        // Drops the gathered entries without writing an archive.
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}
#endif

using Writer = bool (*)(const QString& folder, const QString& zipPath);

// Lists what the walk finds, as the Global copy lists what it takes from the source.
class EntryListing : public ITreeVisitor {
public:
    // Keeps a reference, so the list must outlive the listing.
    explicit EntryListing(CPackageEntryList& list) : m_list(list) {}
    bool Failed() const { return m_failed; }

    WalkStep EnterFolder(const TreeEntry& folder) override { return Listed(folder); }
    WalkStep VisitFile(const TreeEntry& file) override { return Listed(file); }
    WalkStep LeftOut(const TreeEntry&) override { return WalkStep::Go; }

private:
    WalkStep Listed(const TreeEntry& entry)
    {
        // The failure is kept besides stopping the walk, so that WriteWithFerrolo can ask for it
        // once WalkTree has returned.
        m_failed = !m_list.Append(entry);
        return m_failed ? WalkStep::Stop : WalkStep::Go;
    }

    CPackageEntryList& m_list;
    bool m_failed = false;
};

// The folder archived as a Global run archives its source: listed by one walk in name order,
// then every listed file read from the folder, with a package folder that holds nothing the
// run wrote.
bool WriteWithFerrolo(const QString& folder, const QString& zipPath)
{
    CPackageEntryList list;
    EntryListing listing(list);
    WalkOptions options;
    options.sortByName = true;
    // Removed with its content when the function returns, thus only after WritePackageArchive is
    // done with it.
    QTemporaryDir packageFolder;
    if (WalkTree(NativePath(folder), listing, options) != WalkEnd::Walked || listing.Failed()
        || !packageFolder.isValid())
        return false;
    PackageArchivePlan plan;
    // Made absolute first, so that the folder can be cut from it: "out.zip" started in /work gives
    // /work/out.zip and the folder /work.
    plan.archivePath = QFileInfo(zipPath).absoluteFilePath();
    plan.archiveFolder = QFileInfo(plan.archivePath).path();
    PackageSources sources;
    sources.packageFolder = packageFolder.path();
    // Only the address is handed over; `list` has to stay alive until the archive is written.
    sources.entries = &list;
    sources.sourceFolder = folder;
    return WritePackageArchive(plan, sources, CStopToken::Never(), ProgressReport(),
                               ArchiveLeftOut(), ArchiveChanged());
}

struct NamedWriter {
    const char* name;
    Writer write;
};

// main both looks up the writer and prints the usage from this table, so a writer added here is
// known to both.
const NamedWriter kWriters[] = {
    {"ferrolo", WriteWithFerrolo},
    {"quazip", WriteWithQuaZip},
#if defined(ZIPBENCH_WITH_LIBARCHIVE)
    {"libarchive", WriteWithLibarchive},
#endif
#if defined(ZIPBENCH_WITH_LIBZIP)
    {"libzip", WriteWithLibzip},
#endif
};

} // namespace

int main(int argc, char** argv)
{
    const NamedWriter* writer = nullptr;
    for (const NamedWriter& candidate : kWriters) {
        // The argument count is tested before argv[1] is read. Any other count leaves `writer`
        // null and leads to the usage text with exit code 64.
        if (argc == 4 && std::strcmp(argv[1], candidate.name) == 0)
            writer = &candidate;
    }
    if (!writer) {
        std::fprintf(stderr, "usage: zipbench WRITER FOLDER ARCHIVE; writers:");
        for (const NamedWriter& candidate : kWriters)
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 64;
    }
    const QString folder = QFile::decodeName(argv[2]);
    const QString archive = QFile::decodeName(argv[3]);
    QElapsedTimer timer;
    timer.start();
    // The time covers the whole call, so listing the folder and closing the archive count along
    // with the compression.
    const bool written = writer->write(folder, archive);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!written) {
        std::fprintf(stderr, "zipbench: %s failed to write %s\n", argv[1], argv[3]);
        return 1;
    }
    // Standard output gets nothing but the number, 1500000000 ns as "1.500"; messages go to
    // standard error.
    std::printf("%.3f\n", seconds);
    return 0;
}
