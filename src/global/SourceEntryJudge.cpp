/*
 * Decides for each walked entry whether it is filtered, left out for its name or taken, with the
 * findings to log.
 */
#include "global/SourceEntryJudge.h"

#include "global/GlobalFilter.h"
#include "platform/PathRules.h"

CSourceEntryJudge::CSourceEntryJudge(const QString& sourceFolder, const QString& packageFolder,
                                     bool global)
    : m_global(global), m_check(sourceFolder, LastPathComponent(packageFolder), global)
{
}

SourceEntryDecision CSourceEntryJudge::Decide(const TreeEntry& entry)
{
    SourceEntryDecision decision;
    // The filter runs first, so a dropped entry never reaches m_check and leaves no findings.
    if (m_global && !IsInGlobalPackage(entry)) {
        decision.action = SourceEntryDecision::Action::Filtered;
        return decision;
    }
    if (!m_check.Take(entry, decision.findings))
        decision.action = SourceEntryDecision::Action::WindowsName;
    return decision;
}
