// What a Windows computer makes of the names in a package: the names it cannot hold, the names
// it takes for one another, the longest path it takes, and the order in which it lists a
// folder. A package is usually opened there, whatever system made it, so these rules hold on
// every platform. Names are judged as the bytes the file system holds: a name that is not
// UTF-8 is judged by the same byte rules (its other bytes are no path characters anywhere).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The longest path, in UTF-16 characters, that Windows programs take without special care.
constexpr int kWindowsPathLimit = 260;

// True when Windows can hold `name` (one path component, in the file system's bytes) as it
// is: no backslash, no control character, none of < > : " | ? *, no trailing dot or space,
// and no device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an extension).
bool IsWindowsName(const QByteArray& name);

// How two names of one folder differ for Windows, when it takes them for the same name.
enum class WindowsNameClash {
    None,            // Windows tells them apart (or they are the same bytes)
    LetterCase,      // they differ only by letter case
    Normalisation,   // they differ only by Unicode normalisation (NFC)
    CaseAndNormalisation,  // by both
};

// The form of a name (lossless text) under which Windows takes names for the same: letter
// case and Unicode normalisation left aside. Two names of one folder clash when their forms
// are equal.
QString WindowsSameNameForm(const QString& name);

// How `a` and `b` (lossless text) differ when their forms are equal; None otherwise.
WindowsNameClash CompareAsWindows(const QString& a, const QString& b);

// True when Windows lists `a` before `b` in one folder: each UTF-16 character upper-cased on
// its own, then compared by value, as NTFS orders a folder. Names that Windows takes for the
// same are ordered by their own characters, so the order is total.
bool ListedBeforeOnWindows(const QString& a, const QString& b);

// A name with the upper-cased form it is listed by, made once: a sort of a folder of thousands
// of names compares each name many times. Ordered as ListedBeforeOnWindows orders names.
struct WindowsListedName {
    explicit WindowsListedName(QString name);
    bool operator<(const WindowsListedName& other) const;

    QString name;
    QString upper;
};

// Sorts full paths of entries of one folder by their names as Windows lists them.
void SortAsWindowsLists(QStringList& paths);
