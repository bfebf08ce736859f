// Copying the source folder's entries into the package folder: whole in an ordinary package;
// in a Global package filtered, leaving out what the Global viewer brings itself or does not
// use (viewer pages, style sheets, scripts, image folders, full-size images and small tiles).
// A Global package is archived at the end: its copy writes only what the steps look for in
// the package folder, and lists everything for the archive, which reads the rest from the
// source.
// Either way links arrive as their content, and what the copy leaves out is logged, as are
// links that bring in content from outside the source and names the recipient's Windows
// cannot take as they are (an archive leaves those out). The copy does not walk the source:
// it works from what the space check's walk decided and recorded.
#include "pack/FerroloDlg.h"

#include "global/GlobalFilter.h"
#include "global/GlobalPackage.h"
#include "pack/EarlierContent.h"
#include "pack/SpaceChecks.h"
#include "platform/PathRules.h"
#include "support/ChangingFiles.h"
#include "support/CopiedFiles.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"
#include "support/TreeCopy.h"

bool CFerroloDlg::RecordSource(const QString& sourceFolder, const QString& destinationFolder,
                               ErrorRecord* failure)
{
    m_sourceRecord = std::make_unique<CWalkRecord>();
    SourceMeasure measured;
    if (MeasureRunSource(sourceFolder, destinationFolder, m_bGlobal, *m_sourceRecord, measured,
                         m_stop, ProgressReport())
        || !measured.recordFailed)
        return true;
    if (failure)
        *failure = SourceRecordFailure(sourceFolder);
    return false;
}

bool CFerroloDlg::CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                               bool showProgress, ErrorRecord* failure)
{
    // A copy without the space check before it walks the source itself.
    if (!m_sourceRecord && !RecordSource(sourceFolder, destinationFolder, failure))
        return false;
    TreeCopyRules rules;
    // Only the top-level entries move the bar: they share the copy's span of 100 per site.
    int position = 0;
    int step = 0;
    if (showProgress) {
        rules.rootListed = [&](int count) {
            if (count == 0)
                return;
            position = m_progress.GetPos();
            step = m_nSiteCount * 100 / count;
        };
        rules.topEntry = [&](const TreeEntry&) {
            position += step;
            m_progress.SetPos(position);
        };
    }
    rules.leftOut = [&](const TreeEntry& entry) {
        m_log.AddWarningLine(LeftOutWarning(TreeEntryPath(sourceFolder, entry), entry));
    };
    rules.changed = [&](const TreeEntry& entry) {
        m_log.AddWarningLine(ChangedWhileCopiedWarning(TreeEntryPath(sourceFolder, entry)));
    };
    // The lines the space check's walk noted about the entries, in their place among them.
    rules.noted = [&](const QString& line) { m_log.AddWarningLine(line); };
    // A site folder of many gigabytes is one entry: its copy reports within the file too.
    // What the space check's walk recorded is what the copy takes (in Global mode copied or
    // listed for the archive).
    const quint64 total = m_sourceRecord ? m_sourceRecord->ByteCount() : 0;
    rules.progress = [this, total](quint64 bytes) {
        ReportWork({WorkPhase::Copying, QString(), bytes, total, true});
    };
    if (m_bGlobal) {
        rules.leaveOutUnreadable = true;
        m_globalPackage = std::make_unique<CGlobalPackage>(m_strSourceFolder, m_strPackageFolder);
        CPackageEntryList& entries = m_globalPackage->Entries();
        rules.listed = [&entries](const TreeEntry& entry) { return entries.Append(entry); };
        // The shared data folder of a Global package has this name whatever the source holds.
        rules.copyContent = [](const TreeEntry& entry) {
            return IsCopiedIntoGlobalPackage(entry.relativePath,
                                             entry.kind == TreeEntry::Kind::Folder,
                                             QString::fromLatin1(kSharedDataName));
        };
    } else {
        // The marker of an unfinished package never keeps a source entry out: the source's
        // own PackLog.txt (a file or a folder) goes in its place, as every top entry goes in.
        rules.listed = [&destinationFolder](const TreeEntry& entry) {
            if (entry.depth == 1 && entry.name == kPackLogName)
                RemoveUnfinishedPackageMarker(destinationFolder);
            return true;
        };
        rules.workers = CopyWorkerCount();
        rules.digests = m_copyDigests.get();
    }
    // A re-pack keeps what changed on neither side from the earlier package, set aside whole
    // beside the package folder; what it copies and keeps is recorded for the next one.
    const std::unique_ptr<CCopiedFiles> earlierFiles = std::move(m_earlierCopies);
    EarlierCopy earlier;
    if (!m_bGlobal) {
        m_copiedFiles = std::make_unique<CCopiedFiles>();
        rules.record = m_copiedFiles.get();
        if (m_earlierKeptBytes && earlierFiles) {
            earlier.folder = AsideFolderOf(destinationFolder, AsideStage::Kept);
            earlier.files = earlierFiles.get();
            rules.earlier = &earlier;
        }
    }
    TreeCopyTotals copied;
    // The record is what the copy works from; once copied it is done with.
    const std::unique_ptr<CWalkRecord> record = std::move(m_sourceRecord);
    if (CopyRecordedTree(*record, sourceFolder, destinationFolder, rules, m_stop, &copied, failure)
        != TreeCopyEnd::Copied)
        return false;
    // What the copy took (in Global mode copied or listed for the archive) is what the run
    // reports: a Global copy takes less than the data set the space check measured, and any
    // copy leaves out what it cannot take as content.
    if (showProgress) {
        m_nCopiedFileCount = copied.files;
        m_nCopiedByteCount = copied.bytes;
        m_nKeptFileCount = copied.keptFiles;
        m_nKeptByteCount = copied.keptBytes;
    }
    return true;
}
