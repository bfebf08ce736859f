// Copying the source folder's entries into the package folder: whole in an ordinary package;
// in a Global package filtered, leaving out what the Global viewer brings itself or does not
// use (viewer pages, style sheets, scripts, image folders, full-size images and small tiles).
// A Global package is archived at the end: its copy writes only what the steps look for in
// the package folder, and lists everything for the archive, which reads the rest from the
// source.
// Either way links arrive as their content, and what the copy leaves out is logged, as are
// links that bring in content from outside the source and names the recipient's Windows
// cannot take as they are (an archive leaves those out).
#include "pack/FerroloDlg.h"

#include "global/GlobalFilter.h"
#include "global/GlobalPackage.h"
#include "platform/PathRules.h"
#include "support/ChangingFiles.h"
#include "support/FileSystem.h"
#include "support/PackageEntryCheck.h"
#include "support/PackageNames.h"
#include "support/TreeCopy.h"

bool CFerroloDlg::CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                               bool showProgress, ErrorRecord* failure)
{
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
    // A site folder of many gigabytes is one entry: its copy reports within the file too.
    // The measured data set is what an ordinary copy takes; a Global copy takes less, how
    // much is known only at its end.
    const quint64 total = m_bGlobal ? 0 : m_nCopiedByteCount;
    rules.progress = [this, total](quint64 bytes) {
        ReportWork({WorkPhase::Copying, QString(), bytes, total, true});
    };
    CPackageEntryCheck check(sourceFolder, LastPathComponent(destinationFolder), m_bGlobal);
    const bool global = m_bGlobal;
    rules.keep = [this, &check, global, &destinationFolder](const TreeEntry& entry) {
        if (global && !IsInGlobalPackage(entry))
            return false;
        EntryFindings findings;
        const bool taken = check.Take(entry, findings);
        for (const QString& line : findings.outsideLinks + findings.names)
            m_log.AddWarningLine(line);
        // The marker of an unfinished package never keeps a source entry out: the source's
        // own PackLog.txt (a file or a folder) goes in its place, as every top entry goes in.
        if (taken && !global && entry.depth == 1 && entry.name == kPackLogName)
            RemoveUnfinishedPackageMarker(destinationFolder);
        return taken;
    };
    // The log, and the archive written from the list, in the same order whatever the file
    // system's.
    rules.sortByName = true;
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
        rules.workers = CopyWorkerCount();
        rules.digests = m_copyDigests.get();
    }
    TreeCopyTotals copied;
    if (CopyTree(sourceFolder, destinationFolder, rules, m_stop, &copied, failure)
        != TreeCopyEnd::Copied)
        return false;
    // What the copy took (in Global mode copied or listed for the archive) is what the run
    // reports: a Global copy takes less than the data set the space check measured, and any
    // copy leaves out what it cannot take as content.
    if (showProgress) {
        m_nCopiedFileCount = copied.files;
        m_nCopiedByteCount = copied.bytes;
    }
    return true;
}
