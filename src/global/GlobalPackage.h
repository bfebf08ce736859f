// The Global package of a run: the folder the run writes into (<location>/Package/<name>),
// which holds only what the run copied or wrote there, and the list of everything the package
// takes from the source folder, which the archive reads from the source. A step that reads a
// file of the package reads it through PackagedFileSource: the run's own file when it wrote
// one, else the source's.
#pragma once

#include "global/PackageEntryList.h"

#include <QString>

class CGlobalPackage {
public:
    // `folder` is the Global package folder formed from the location and `sourceFolder`.
    CGlobalPackage(const QString& sourceFolder, const QString& folder);

    const QString& SourceFolder() const { return m_sourceFolder; }
    // <location>/Package/<name>: what the run copied or wrote.
    const QString& Folder() const { return m_folder; }
    // What the package takes from the source folder, appended by the data copy.
    CPackageEntryList& Entries() { return m_entries; }
    const CPackageEntryList& Entries() const { return m_entries; }

    // Where the file that the package holds at `path` is read: the package folder's own file
    // when the run wrote one; the source's file when the package takes it from there; `path`
    // itself for anything else (a path outside the package, or one the Global filter drops).
    QString FileSource(const QString& path) const;

private:
    QString m_sourceFolder;
    QString m_folder;
    CPackageEntryList m_entries;
};

// `path` read through `package`; outside a Global run (null) every path is its own.
QString PackagedFileSource(const CGlobalPackage* package, const QString& path);
