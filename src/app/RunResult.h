// What a prepare command left, as the window keeps showing it under the bar after the run:
// what a completed run made and the problems it logged, or what a stopped run left.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class CFerroloDlg;

// One line of the pack log as the window lists it.
struct RunProblem {
    bool error = false;
    // The site folder the line is about (its name), empty when it names none.
    QString site;
    QString line;
};

struct RunResult {
    bool global = false;
    // The run stopped before it made a package; `stopText` says what it left.
    bool stopped = false;
    QString stopText;
    // The package folder, or the archive of a Global run (empty when it could not be written).
    QString made;
    // The package folder, or the folder that holds the archive; empty when there is none.
    QString folderToOpen;
    // The pack log the run wrote; empty when it met no problem and wrote none.
    QString log;
    // The checksum list the run wrote into the package; empty when it wrote none.
    QString checksumList;
    // The SWLocation.xml that a Global run wrote into the source; empty when it wrote none.
    QString scanWorldFile;
    // Why the package that stays is not complete (a write its disk could not take); empty
    // when it is.
    QString notWhole;
    int sites = 0;
    quint64 files = 0;
    quint64 bytes = 0;
    int errors = 0;
    int warnings = 0;
    // The pack log's lines, errors first, each kind in the order logged.
    QList<RunProblem> problems;
};

// The result of the prepare command that `dlg` ran last (`global`: the Global command): what
// a completed run made, or what a run stopped by the user or by a failed step left; nothing
// for a command that was refused before it began. `scanWorldWritten` tells whether a Global
// run wrote the source's SWLocation.xml.
std::optional<RunResult> LastRunResult(const CFerroloDlg& dlg, bool global, bool scanWorldWritten);

// The size and time of change of the file at `path`, to tell whether a run wrote it; empty
// when there is no file.
QString ChangeStampOf(const QString& path);

// The first line under the bar: whether a package was made and where, or what a stop left.
QString RunHeadline(const RunResult& result);
// The lines under the bar: the headline, how much was made, the problems' counts, the pack
// log and the files beside the package; paths quoted.
QString RunResultText(const RunResult& result);
// What the window adds below the closing message of a completed run: what was made and
// whether it can be used, and where the problems are listed.
QString ClosingMessageTail(const RunResult& result);
