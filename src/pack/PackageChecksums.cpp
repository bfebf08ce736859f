// The checksum list of an ordinary package, on request: SHA256SUMS at the top of the package,
// in the form `sha256sum -c` reads, so that a recipient can check the package with the
// standard tool. The files the copy wrote were hashed on their way; only what the run wrote
// or changed afterwards (documents, markup, viewer pages, linked files) is read here, and the
// pack log's line comes from the very bytes the log is written with.
#include "pack/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/ChecksumList.h"
#include "support/ContentDigests.h"
#include "support/CopiedFiles.h"
#include "support/ErrorRecord.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/ReplacingWrite.h"
#include "support/Sha256.h"
#include "support/TreeWalk.h"

#include <cerrno>
#include <map>

namespace {

// The path of `relativePath` below the folder `rootBytes`, lossless.
NativePath BelowFolder(const QByteArray& rootBytes, const QByteArray& relativePath)
{
    return NativePath::FromNative(rootBytes + '/' + relativePath);
}

} // namespace

bool CFerroloDlg::HashPackageFiles()
{
    m_packageDigests.reset();
    const QString listPath = JoinPath(m_strPackageFolder, QString::fromLatin1(kChecksumListName));
    // Without the digests no list is written: the package asked for is not whole.
    const auto failed = [&](const ErrorRecord& failure) {
        NotePackageNotWhole(failure);
        m_log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + listPath, failure);
        return false;
    };
    std::map<QByteArray, quint64> files;
    if (!ListFilesBelow(m_strPackageFolder, files))
        return failed(ErrorRecord{QStringLiteral("cannot read"), m_strPackageFolder,
                                  QStringLiteral("the package folder cannot be listed")});
    // The list does not name itself; a list the source brought at the same place gives way.
    if (files.erase(kChecksumListName) > 0)
        m_log.AddWarningLine(LoadResourceString(IDS_WARN_CHECKSUM_LIST_REPLACED) + listPath);
    // The marker of an unfinished package is replaced or removed once this list is made.
    if (HoldsUnfinishedPackageMarker(m_strPackageFolder))
        files.erase(kPackLogName);

    const QByteArray rootBytes = NativePathBytes(m_strPackageFolder);
    std::map<QByteArray, QByteArray> known;
    quint64 toRead = 0;
    for (const auto& [path, size] : files) {
        QByteArray digest =
            m_copyDigests ? m_copyDigests->Find(BelowFolder(rootBytes, path)) : QByteArray();
        if (digest.isEmpty())
            toRead += size;
        else
            known.emplace(path, std::move(digest));
    }

    std::vector<std::pair<QByteArray, QByteArray>> digests;
    quint64 done = 0;
    for (const auto& [path, size] : files) {
        const auto found = known.find(path);
        if (found != known.end()) {
            digests.emplace_back(path, found->second);
            continue;
        }
        // Through the folders above it, as the copy wrote it: its path may be longer than the
        // system takes at once.
        QByteArray digest;
        const FileHashEnd end =
            HashFileBelow(m_strPackageFolder, path, digest, m_stop, [&](quint64 fileDone) {
                ReportWork({WorkPhase::Hashing, QString(), done + fileDone, toRead, true});
            });
        if (end == FileHashEnd::Stopped)
            return false;
        if (end == FileHashEnd::Unreadable)
            return failed(ErrnoRecord(QStringLiteral("cannot read"),
                                      BelowFolder(rootBytes, path).Text(), errno ? errno : EIO));
        done += size;
        digests.emplace_back(path, digest);
    }
    // The next re-pack takes a file's digest from here only while the file stays as it is now.
    if (m_copiedFiles) {
        for (const auto& [path, digest] : digests)
            m_copiedFiles->SetDigest(path, digest);
    }
    m_packageDigests = std::move(digests);
    return true;
}

bool CFerroloDlg::WriteChecksumList()
{
    if (!m_packageDigests)
        return false;
    // The log about to be written, named with the digest of its own bytes (it replaces a
    // PackLog.txt the source brought); a failure here adds a line to it, but then there is no
    // list to disagree with it.
    const bool logWritten = !m_log.IsEmpty();
    QByteArray text;
    for (const auto& [path, digest] : *m_packageDigests) {
        if (!(logWritten && path == kPackLogName))
            text += ChecksumListLine(digest, path);
    }
    m_packageDigests.reset();
    if (logWritten) {
        CSha256 hash;
        const QByteArray log = PackLogFileBytes(m_log);
        hash.Add(log.constData(), size_t(log.size()));
        text += ChecksumListLine(hash.HexDigest(), kPackLogName);
    }
    const QString listPath = JoinPath(m_strPackageFolder, QString::fromLatin1(kChecksumListName));
    ErrorRecord failure;
    if (WriteFileReplacing(listPath, text, &failure))
        return true;
    NotePackageNotWhole(failure);
    m_log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + listPath, failure);
    return false;
}
