// The few operating-system services the steps need beyond files.
#pragma once

#include <QString>
#include <QtGlobal>

// The user's local application data folder (Windows: Local AppData; elsewhere
// $XDG_DATA_HOME, default ~/.local/share); empty when it cannot be determined.
QString LocalAppDataFolder();

// The user's folder for state that programs keep between runs (Windows: Local AppData;
// elsewhere $XDG_STATE_HOME when it is an absolute path, else ~/.local/state); empty when it
// cannot be determined.
QString LocalStateFolder();

// Bytes available to the user on the file system of `disk` (see PackageDiskOf). False when
// the query fails.
bool QueryAvailableBytes(const QString& disk, quint64& availableBytes);

// Bytes in use on the file system whose root is `root`. False when the query fails.
bool QueryUsedBytes(const QString& root, quint64& usedBytes);

// A new random GUID as 36 lower-case characters without braces; empty on failure.
QString CreateGuidText();

// A write past the process's file-size limit (ulimit -f) fails with its reason ("File too
// large") instead of ending the program at once with SIGXFSZ, so a run that meets it is
// ended and reported like any failed write. Nothing on Windows, which has no such limit.
void IgnoreFileSizeLimitSignal();
