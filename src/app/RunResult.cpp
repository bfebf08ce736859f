/*
 * Takes a snapshot of a completed run from the run context and turns it into the three lines of
 * text shown after it. The values are copied out first, so the text step works from the plain
 * struct and needs no access to the dialog. A run that did not complete yields no snapshot, so
 * there is nothing to format.
 */
#include "app/RunResult.h"

#include "pack/FerroloDlg.h"
#include "platform/PathRules.h"
#include "support/ByteSize.h"

namespace {

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Just a count of 1 takes the singular: 1 picks "site", while 0 and 2 pick "sites".
QString Counted(quint64 count, const char* one, const char* many)
{
    return FormatCount(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

std::optional<RunResult> CompletedRunResult(const CFerroloDlg& dlg, bool global)
{
    if (dlg.m_runOutcome != RunOutcome::Completed)
        return std::nullopt;
    RunResult result;
    result.global = global;
    result.made = dlg.m_strResultPath;
    if (!result.made.isEmpty())
        result.folderToOpen = global ? ParentFolder(result.made) : result.made;
    result.log = dlg.m_strPackLogPath;
    result.sites = dlg.m_nSiteCount;
    result.files = dlg.m_nCopiedFileCount;
    result.bytes = dlg.m_nCopiedByteCount;
    return result;
}

QString RunResultText(const RunResult& result)
{
    QString made;
    if (result.made.isEmpty())
        made = QStringLiteral("No archive was written.");
    else if (result.global)
        made = QStringLiteral("Archive: ") + Quoted(result.made);
    else
        made = QStringLiteral("Package folder: ") + Quoted(result.made);
    // The clamp comes before the cast: a site count of -1 would otherwise become
    // 18446744073709551615.
    const QString counts = Counted(quint64(qMax(0, result.sites)), "site", "sites")
                           + QStringLiteral(", ") + Counted(result.files, "file", "files")
                           + QStringLiteral(", ") + FormatBytes(result.bytes);
    const QString log = result.log.isEmpty()
                            ? QStringLiteral("No pack log: the run met no problem.")
                            : QStringLiteral("Pack log: ") + Quoted(result.log);
    return made + QLatin1Char('\n') + counts + QLatin1Char('\n') + log;
}
