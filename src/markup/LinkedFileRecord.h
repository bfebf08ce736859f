// The run's record of the linked files gathered into the shared data folder. Every look-up a
// run makes for a new link is kept ready in step with the record, so that gathering thousands
// of files of one name costs the same per file as gathering the first.
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <vector>

// One linked file copied into the shared data folder during a run.
struct tagStringPair {
    QString strSourcePath;  // the link path as it was looked up
    QString strStoredName;  // the file's name in the shared data folder
};

// The records in the order they came; records are only ever added, or all forgotten at once.
class CLinkedFileRecord {
public:
    // Appends one record.
    void push_back(const tagStringPair& pair);
    // Forgets every record and gives back their memory.
    void clear();

    // How many records there are.
    std::size_t size() const;
    // True when there is none.
    bool empty() const;
    // The record at `index` (< size()), in the order they came.
    const tagStringPair& operator[](std::size_t index) const;
    // The latest record; only when not empty().
    const tagStringPair& back() const;

    // Index of the first record whose source path equals `path` (letter case significant), or -1.
    int FindSource(const QString& path) const;
    // True when some record's stored name equals `name` (letter case significant).
    bool IsNameTaken(const QString& name) const;
    // The source path of the latest record stored as `storedName`: the file that the name held
    // in the shared data folder so far; empty when none has it.
    QString EarlierSourceOf(const QString& storedName) const;
    // The name that a linked file called `fileName`, not yet recorded, gets in the shared data
    // folder: its own name when no record has taken it (always in a Global package), else
    // "stem (n).extension" with the first free n from 1.
    QString StoredNameFor(const QString& fileName, bool global) const;

private:
    std::vector<tagStringPair> m_pairs;
    QHash<QString, int> m_firstBySource;
    QHash<QString, int> m_latestByName;
    // Per file name, a number below which every numbered name is taken. Names are never given
    // back while the record lives, so the search for a free number goes on from there.
    mutable QHash<QString, int> m_firstNumberToTry;
};
