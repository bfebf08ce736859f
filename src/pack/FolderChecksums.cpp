// The byte checks of a package folder that carries a checksum list: every listed file is read
// once and compared with its digest, and every file the list does not name is said.
#include "pack/VerifySteps.h"

#include "platform/NativePath.h"
#include "support/ChecksumList.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Sha256.h"
#include "support/TreeWalk.h"

#include <map>

namespace {

QString ReportPath(const QByteArray& relativePath)
{
    return QString::fromUtf8(relativePath);
}

} // namespace

bool CheckFolderChecksums(VerifyReport& report, const CStopToken& stop,
                          const VerifyProgress& progress)
{
    const QString listName = QString::fromLatin1(kChecksumListName);
    if (!FolderHasEntry(report.packagePath, listName))
        return true;
    const QByteArray rootBytes = NativePathBytes(report.packagePath);
    QByteArray listText;
    ErrorRecord refusal;
    if (!ReadWholeFile(NativePath::FromNative(rootBytes + '/' + kChecksumListName), listText,
                       &refusal, stop)) {
        if (stop.Requested())
            return false;
        report.AddError(listName, refusal.IsSet() ? refusal.reason : QStringLiteral("cannot be read"));
        return true;
    }
    std::vector<int> badLines;
    const std::vector<ChecksumListEntry> listed = ParseChecksumList(listText, badLines);
    for (const int line : badLines)
        report.AddError(listName, QStringLiteral("line %1 is no checksum line").arg(line));

    std::map<QByteArray, quint64> files;
    if (!ListFilesBelow(report.packagePath, files)) {
        report.AddError(QString(), QStringLiteral("the package folder cannot be read"));
        return true;
    }
    std::map<QByteArray, quint64> unlisted = files;
    unlisted.erase(QByteArray(kChecksumListName));
    quint64 total = 0;
    for (const ChecksumListEntry& entry : listed) {
        const auto found = files.find(entry.path);
        if (found != files.end())
            total += found->second;
    }

    quint64 done = 0;
    for (const ChecksumListEntry& entry : listed) {
        const auto found = files.find(entry.path);
        if (found == files.end()) {
            report.AddError(ReportPath(entry.path),
                            QStringLiteral("listed in %1 but missing").arg(listName));
            continue;
        }
        unlisted.erase(entry.path);
        QByteArray digest;
        const FileHashEnd end = HashFile(
            NativePath::FromNative(rootBytes + '/' + entry.path), digest, stop,
            [&](quint64 fileDone) {
                if (progress)
                    progress(done + fileDone, total);
            });
        if (end == FileHashEnd::Stopped)
            return false;
        done += found->second;
        if (end == FileHashEnd::Unreadable)
            report.AddError(ReportPath(entry.path), QStringLiteral("cannot be read"));
        else if (digest != entry.hexDigest)
            report.AddError(ReportPath(entry.path),
                            QStringLiteral("changed: its content does not match %1").arg(listName));
    }
    for (const auto& file : unlisted)
        report.AddError(ReportPath(file.first), QStringLiteral("not listed in %1").arg(listName));
    return true;
}
