// What a completed run made, as the window keeps showing it under the bar after the run.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class CFerroloDlg;

struct RunResult {
    bool global = false;
    // The package folder, or the archive of a Global run (empty when it could not be written).
    QString made;
    // The package folder, or the folder that holds the archive; empty when there is none.
    QString folderToOpen;
    // The pack log the run wrote; empty when it met no problem and wrote none.
    QString log;
    int sites = 0;
    quint64 files = 0;
    quint64 bytes = 0;
};

// The result of the prepare command that `dlg` ran last (`global`: the Global command);
// nothing unless that run completed.
std::optional<RunResult> CompletedRunResult(const CFerroloDlg& dlg, bool global);

// The lines under the bar: what was made, how much of it, and the pack log; paths quoted.
QString RunResultText(const RunResult& result);
