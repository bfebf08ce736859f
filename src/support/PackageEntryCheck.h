// What the recipient of a package gets of each entry of the source, judged once per entry by
// the same rules for the copy of a run and for the dry run: links that bring in content from
// outside the source folder, and names a Windows computer cannot hold, takes for one another or
// cannot reach (see WindowsNames.h). An archive, which Windows unpacks by its entry names,
// leaves out a name Windows cannot hold; a package folder keeps it and says so.
#pragma once

#include "support/TreeWalk.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// The pack-log lines (warnings) that one entry gives, by kind.
struct EntryFindings {
    // "Warning: copied from outside the source folder: <link> -> <target>"
    QStringList outsideLinks;
    // "Warning: <path>: name not valid on Windows" and the other name lines, or for an archive
    // "Warning: left out <path>: name not valid on Windows"
    QStringList names;
};

class CPackageEntryCheck {
public:
    // `sourceFolder` is the walked folder, which the lines name paths in; `packageName` is the
    // name of the package's own folder, which every path in the package starts with;
    // `archive`: the package is an archive, which leaves out names Windows cannot hold.
    CPackageEntryCheck(const QString& sourceFolder, const QString& packageName, bool archive);

    // Judges the next entry that the package would take, in walk order (only entries the
    // package takes, so that a name is compared with the names that reach the package):
    // appends its lines to `findings`. False when the package leaves the entry out (an archive,
    // a name Windows cannot hold); a folder left out is not to be entered. An entry the walk
    // left out for a reason of its own is taken without a look: its own line says enough.
    bool Take(const TreeEntry& entry, EntryFindings& findings);

private:
    // The names that clash with the entry's among the earlier ones of its folder.
    void CompareWithFolder(const TreeEntry& entry, const QString& path, EntryFindings& findings);
    void CheckPathLength(const TreeEntry& entry, const QString& path, EntryFindings& findings);

    QString m_sourceFolder;
    QString m_packageName;
    bool m_archive;
    // For each folder on the walk's current path (index: depth - 1), the names taken so far in
    // it, by the form under which Windows compares them.
    std::vector<QHash<QString, QString>> m_names;
    // The depth of the folder whose path was said to be too long while the walk is inside it
    // (what lies below it is longer still and not said again); 0 when there is none.
    int m_tooLongAt = 0;
};
