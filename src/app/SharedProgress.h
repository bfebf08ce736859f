// The progress of a running command as its worker thread notes it (the bar the run shows and
// sets, the work its long phases report) and the window's timer shows it. Every call may come
// from either thread.
#pragma once

#include "pack/RunProgress.h"
#include "platform/DialogHost.h"

#include <QMutex>
#include <QString>

// What the window shows of the progress at one moment.
struct ProgressLook {
    bool barVisible = false;
    double fill = 0.0;  // how full the bar is, 0 to 1
    QString text;       // the line under the bar; empty when no command runs
};

// The rate of a phase that reports bytes, from its first report to its latest.
class CByteRate {
public:
    // Forgets the phase: a new command starts.
    void Reset() { m_bStarted = false; }
    void Report(const WorkProgress& work, qint64 nowMs);
    // "85 MiB/s" once the phase has gone on for a while; empty before, and for other work.
    QString Text() const;

private:
    bool m_bStarted = false;
    WorkProgress m_first;
    WorkProgress m_latest;
    qint64 m_firstMs = 0;
    qint64 m_latestMs = 0;
};

class CSharedProgress {
public:
    // A new command starts (`global`: the bar of a Global run).
    void Start(bool global);

    // The run's own bar: shown or hidden, its range and position as the steps set them.
    void ShowBar(bool visible);
    void SetRange(int lower, int upper);
    int Position() const;
    void SetPosition(int position);
    // Work inside a long phase, `elapsedMs` into the command.
    void Report(const WorkProgress& work, qint64 elapsedMs);

    // The user asked the command to stop.
    void SetStopping();
    // True while the earlier package is deleted after the new one was made complete.
    bool DiscardingEarlierPackage() const;

    // What to show now: while a command runs (`running`, `elapsedMs` into it), the line
    // under the bar too.
    ProgressLook Look(bool running, qint64 elapsedMs) const;

private:
    mutable QMutex m_lock;
    bool m_bBarShownByRun = false;
    bool m_bBarEverShown = false;
    CRunProgress m_runProgress;
    CByteRate m_rate;
    bool m_bStopping = false;
};
