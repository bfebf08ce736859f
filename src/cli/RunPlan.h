// Several sources in one command: which package field each run gets, and what keeps the runs
// from going one after another without harm.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct PlannedRun {
    QString source;        // the source folder, absolute and clean
    QString packageField;  // what the run's package field holds
};

// One run per source, in the order given. With one source the package field is `location`
// itself; with several, an ordinary run gets `location/<source name>` and a Global run
// `location`, where each archive takes its source's name.
std::vector<PlannedRun> PlanRuns(const QStringList& sources, const QString& location, bool global);

// Why the runs cannot all go, each in turn, without one harming another's data; empty when
// they can (always with a single run). Refused: a source with no name of its own, two sources
// of one name (letter case ignored), whose packages would overwrite each other, and a run's
// package folder (or Global staging and archive folders) that overlaps another run's source,
// which that run would empty or delete. Looks at the disk, changes nothing.
QString PlanRefusal(const std::vector<PlannedRun>& runs, bool global);
