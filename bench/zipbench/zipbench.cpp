// Writes one folder into a zip file with one of two writers and prints the seconds it took:
//
//   zipbench ferrolo FOLDER ARCHIVE   WriteFolderArchive (our zip writer)
//   zipbench quazip FOLDER ARCHIVE    the QuaZip writer that it replaced, kept here as it was
//
// Both take the same entries in the same order and store .jpg, .png and .dat files.
#include "global/PackageArchive.h"
#include "support/FileSystem.h"

#include <QElapsedTimer>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// ---- the QuaZip writer as it was ---------------------------------------------------------

constexpr qint64 kChunkSize = 1 << 20;

bool IsAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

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
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.append(FromFsPath(it->path().filename()));
    if (error)
        return false;
    names.sort();

    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const std::filesystem::path fsPath = ToFsPath(path);
        const std::filesystem::file_status own = std::filesystem::symlink_status(fsPath, error);
        if (error)
            return false;
        if (std::filesystem::is_symlink(own)) {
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
    }
    return true;
}

bool WriteEntry(QuaZip& zip, const ArchiveEntry& entry, QByteArray& buffer)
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
    const bool stored = IsStoredEntry(entry.name.toUtf8());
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
    }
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
    zip.close();
    return written && zip.getZipError() == ZIP_OK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "ferrolo") != 0 && std::strcmp(argv[1], "quazip") != 0)) {
        std::fprintf(stderr, "usage: zipbench ferrolo|quazip FOLDER ARCHIVE\n");
        return 64;
    }
    const QString folder = QFile::decodeName(argv[2]);
    const QString archive = QFile::decodeName(argv[3]);
    QElapsedTimer timer;
    timer.start();
    const bool written = std::strcmp(argv[1], "ferrolo") == 0
                             ? WriteFolderArchive(folder, archive, CStopToken::Never(), ProgressReport())
                             : WriteWithQuaZip(folder, archive);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!written) {
        std::fprintf(stderr, "zipbench: %s failed to write %s\n", argv[1], argv[3]);
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
