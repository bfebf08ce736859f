// What a run does with each entry of its source folder, decided once per entry by the same
// judge for the run (its copy, and in Global mode the list of what the archive takes) and for
// the dry run, so that what the dry run foresees cannot drift from what the run does: the
// Global filter, the links that bring in content from outside the source, the names Windows
// cannot hold (an archive leaves them out), and the entries the walk left out for a reason of
// its own, whose line the run logs unless the Global filter drops them too.
#pragma once

#include "support/PackageEntryCheck.h"
#include "support/TreeWalk.h"

#include <QString>
#include <QStringList>

struct SourceEntryDecision {
    enum class Action {
        Take,        // copied, or listed for the archive; a left-out entry: its line is logged
        Filtered,    // the Global package does not use it: dropped without a word
        WindowsName  // an archive cannot hold its name: left out, and its line says so
    };
    Action action = Action::Take;
    EntryFindings findings;  // the lines the run logs about the entry

    bool Taken() const { return action == Action::Take; }
    // Every line of the findings, in the order the run logs them.
    QStringList Lines() const { return findings.outsideLinks + findings.names; }
};

class CSourceEntryJudge {
public:
    // `sourceFolder` is the walked folder, `packageFolder` the folder the run writes into;
    // `global`: a Global run, filtered and archived.
    CSourceEntryJudge(const QString& sourceFolder, const QString& packageFolder, bool global);

    // Decides the next entry of the walk, in walk order; nothing below a folder that is not
    // taken is to be decided.
    SourceEntryDecision Decide(const TreeEntry& entry);

private:
    bool m_global;
    CPackageEntryCheck m_check;
};
