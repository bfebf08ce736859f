// Copying the source folder's entries into the package folder: whole in an ordinary package;
// in a Global package filtered, leaving out what the Global viewer brings itself or does not
// use (viewer pages, style sheets, scripts, image folders, full-size images and small tiles).
// Either way links arrive as their content, and what the copy leaves out is logged.
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/TreeCopy.h"

namespace {

// True when a Global package leaves out the file `name` found at `sourcePath`. Letter case
// does not count; the path tests look at the whole source path, folders included.
bool IsLeftOutOfGlobalPackage(const QString& sourcePath, const QString& name)
{
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (name.endsWith(QLatin1String(".xslt"), cs) || name.endsWith(QLatin1String(".css"), cs)
        || name.endsWith(QLatin1String(".js"), cs))
        return true;
    if (sourcePath.contains(QLatin1String("rgb_"), cs)
        && (name.endsWith(QLatin1String("1024.png"), cs)
            || name.endsWith(QLatin1String("1024.jpg"), cs)))
        return true;
    if (sourcePath.contains(QLatin1String("img_"), cs) && name.endsWith(QLatin1String(".png"), cs))
        return true;
    return name.endsWith(QLatin1String(".dat"), cs)
        && (sourcePath.contains(QLatin1String("_256."), cs)
            || sourcePath.contains(QLatin1String("_128."), cs));
}

bool IsLeftOutFolderOfGlobalPackage(const QString& name)
{
    return name.endsWith(QLatin1String("images"), Qt::CaseInsensitive);
}

// Whether the Global package takes the entry. An entry that the copy leaves out anyway is
// looked at by both rules: the warning about it is not wanted when the filter drops it too.
bool IsInGlobalPackage(const QString& sourceFolder, const TreeEntry& entry)
{
    const QString name = PathFromNativeBytes(entry.name);
    const bool leftOutFolder = IsLeftOutFolderOfGlobalPackage(name);
    const bool leftOutFile = IsLeftOutOfGlobalPackage(TreeEntryPath(sourceFolder, entry), name);
    switch (entry.kind) {
    case TreeEntry::Kind::Folder:
        return !leftOutFolder;
    case TreeEntry::Kind::File:
        return !leftOutFile;
    case TreeEntry::Kind::LeftOut:
        break;
    }
    return !leftOutFolder && !leftOutFile;
}

} // namespace

bool CFerroloDlg::CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                               bool showProgress)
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
        AddWarningLine(LeftOutWarning(TreeEntryPath(sourceFolder, entry), entry));
    };
    // A site folder of many gigabytes is one entry: the window repaints during its copy too.
    rules.progress = [this](quint64 bytes) {
        m_host.KeepPainting();
        WorkProgress work;
        work.phase = WorkPhase::Copying;
        work.done = bytes;
        work.total = m_nDataSetBytes;
        m_host.ReportWork(work);
        return !StopRequested();
    };
    if (m_bGlobal) {
        rules.keep = [&sourceFolder](const TreeEntry& entry) {
            return IsInGlobalPackage(sourceFolder, entry);
        };
        rules.leaveOutUnreadable = true;
    } else {
        rules.workers = CopyWorkerCount();
    }
    return CopyTree(sourceFolder, destinationFolder, rules) == TreeCopyEnd::Copied;
}
