// The byte checks of a package folder that carries a checksum list: every listed file is read
// once and compared with its digest, and every file the list does not name is said. A listed
// name is read only where it leads within the package, so that a list naming a link out of it
// opens nothing outside.
#include "pack/VerifySteps.h"

#include "platform/NativePath.h"
#include "support/ChecksumList.h"
#include "support/ErrorRecord.h"
#include "support/PackageNames.h"
#include "support/WorkerThread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// A list of a million files is some hundred megabytes; anything larger is no list of a package.
constexpr quint64 kLargestList = quint64(256) << 20;

QString ReportPath(const QByteArray& relativePath)
{
    return DisplayPath(PathFromNativeBytes(relativePath));
}

// A listed name and what it leads to.
struct ListedFile {
    const ChecksumListEntry* entry;
    PathEnd end;
    QByteArray realPath;
    bool isFile;
};

// What the read of one listed file came to.
struct FileDigest {
    FileHashEnd end = FileHashEnd::Unreadable;
    QByteArray hexDigest;
};

// Reads every listed file that is a file on several threads: a package of small files is
// read faster side by side, the disk and the hashing of each file overlapping the others'.
// False when `stop` said stop. The calling thread reads too and is the one that reports.
bool HashListedFiles(const CReceivedFolder& folder, const std::vector<ListedFile>& files,
                     quint64 total, std::vector<FileDigest>& digests, const CStopToken& stop,
                     const VerifyProgress& progress)
{
    digests.assign(files.size(), FileDigest());
    std::atomic<size_t> next{0};
    std::atomic<quint64> done{0};
    std::atomic<bool> stopped{false};
    const auto hashFiles = [&](bool reports) {
        for (size_t i = next++; i < files.size() && !stopped; i = next++) {
            if (!files[i].isFile)
                continue;
            quint64 counted = 0;
            digests[i].end = folder.HashFile(files[i].realPath, digests[i].hexDigest, stop,
                                             [&](quint64 fileDone) {
                                                 done += fileDone - counted;
                                                 counted = fileDone;
                                                 if (reports && progress)
                                                     progress(done, total);
                                             });
            if (digests[i].end == FileHashEnd::Stopped)
                stopped = true;
        }
    };
    const int helpers = std::clamp(QThread::idealThreadCount() - 1, 0, 7);
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i) {
        std::thread thread = StartWorkerThread([&hashFiles] { hashFiles(false); });
        if (!thread.joinable())
            break;
        threads.push_back(std::move(thread));
    }
    hashFiles(true);
    for (std::thread& thread : threads)
        thread.join();
    return !stopped;
}

} // namespace

bool CheckFolderChecksums(const CReceivedFolder& folder, VerifyReport& report,
                          const CStopToken& stop, const VerifyProgress& progress)
{
    const QByteArray listName(kChecksumListName);
    const QString listShown = QString::fromLatin1(kChecksumListName);
    if (folder.Entries().count(listName) == 0)
        return true;
    QByteArray listText;
    ErrorRecord refusal;
    if (!folder.ReadFile(listName, kLargestList, listText, &refusal)) {
        report.AddError(listShown,
                        refusal.IsSet() ? refusal.reason : QStringLiteral("cannot be read"));
        return true;
    }
    report.contentsChecked = true;
    std::vector<int> badLines;
    const std::vector<ChecksumListEntry> listed = ParseChecksumList(listText, badLines);
    for (const int line : badLines)
        report.AddError(listShown, QStringLiteral("line %1 is no checksum line").arg(line));

    std::vector<ListedFile> files;
    quint64 total = 0;
    for (const ChecksumListEntry& entry : listed) {
        ListedFile file{&entry, PathEnd::Nowhere, QByteArray(), false};
        file.end = folder.Resolve(entry.path, &file.realPath);
        const auto found = folder.Entries().find(file.realPath);
        file.isFile = file.end == PathEnd::Inside && found != folder.Entries().end()
                      && found->second.kind == ReceivedEntry::Kind::File;
        if (file.isFile)
            total += found->second.size;
        files.push_back(file);
    }

    std::vector<FileDigest> digests;
    if (!HashListedFiles(folder, files, total, digests, stop, progress))
        return false;
    std::set<QByteArray> checked;
    for (size_t i = 0; i < files.size(); ++i) {
        const ListedFile& file = files[i];
        const QString path = ReportPath(file.entry->path);
        if (file.end == PathEnd::Outside) {
            report.AddError(path, QStringLiteral("listed in %1, but leads out of the package "
                                                 "through a link: not read")
                                      .arg(listShown));
            continue;
        }
        if (file.end != PathEnd::Inside) {
            report.AddError(path, QStringLiteral("listed in %1 but missing").arg(listShown));
            continue;
        }
        if (!file.isFile) {
            report.AddError(path, QStringLiteral("listed in %1, but is no file: not read")
                                      .arg(listShown));
            continue;
        }
        checked.insert(file.realPath);
        if (digests[i].end == FileHashEnd::Unreadable)
            report.AddError(path, QStringLiteral("cannot be read"));
        else if (digests[i].hexDigest != file.entry->hexDigest)
            report.AddError(path, QStringLiteral("changed: its content does not match %1")
                                      .arg(listShown));
    }
    for (const auto& [path, entry] : folder.Entries()) {
        if (entry.kind == ReceivedEntry::Kind::File && path != listName && checked.count(path) == 0)
            report.AddError(ReportPath(path), QStringLiteral("not listed in %1").arg(listShown));
    }
    return true;
}
