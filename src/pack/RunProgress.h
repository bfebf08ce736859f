// What the window shows of a running command: how full the bar is and the line of text under
// it (the command line shows the same fill as its percent). It follows the step positions
// that the run sets and the work that long phases report in between; the caller hands in the
// time, so it works without a clock or a window.
#pragma once

#include "platform/DialogHost.h"

#include <QString>

// "1.2 GiB of 4.5 GiB", "12,000 of 70,000 files"; without a total only what is done.
QString PhaseAmounts(const WorkProgress& work);

class CRunProgress {
public:
    // A run of the ordinary command, or of the Global one. Each phase takes the share of the
    // bar that its bytes read and written take of the run's: an ordinary run's copy and a
    // Global run's archive take nearly all of it.
    explicit CRunProgress(bool global = false);

    // The largest share of the bar that one step covers without reporting its amounts
    // against a total; phases that report them move the bar by the share of their work done.
    static double LargestStepShare(bool global);

    // The run's own bar: range and position as the steps set them. Reaching the next step
    // position ends the phase that was reported before.
    void SetRange(int lower, int upper);
    void SetPosition(int position);
    // The position last set, held inside the range like a native progress bar holds it.
    int Position() const { return m_position; }

    // Work inside a long phase at `nowMs` (a steady clock in milliseconds). The bar moves
    // from where the phase began towards the next step position by the share of the work
    // done; a new phase starts when the reported phase changes.
    void Report(const WorkProgress& work, qint64 nowMs);

    // The user asked the run to stop: the text says so until the unfinished package is
    // being deleted.
    void SetStopping();

    // True while the earlier package is deleted after the new one was made complete: a stop
    // then only leaves the rest of that delete to the next run.
    bool DiscardingEarlierPackage() const;

    // True once a phase reported work in this run.
    bool HasReportedWork() const { return m_bReported; }

    // How full the bar is, 0 to 1; it never goes back within a run.
    double Fill() const { return m_fill; }

    // The line under the bar at `nowMs`, e.g. "Copying Unit3 — 1.2 GiB of 4.5 GiB — about
    // 35 s left". The estimate appears once a phase has worked steadily for a few seconds.
    QString Text(qint64 nowMs) const;

    // The name of the step the bar stands in, when no phase reports ("Copying the data"), and
    // of the phase reported last ("Copying Unit3"): the words of both programs.
    QString StepText() const;
    QString PhaseLabel() const;

private:
    double CoreFill() const;
    double NextBoundary(double fill) const;
    void Advance(double fill);
    qint64 SecondsLeft(qint64 nowMs) const;

    bool m_bGlobal = false;
    bool m_bStopping = false;
    int m_lower = 0;
    int m_upper = 0;
    int m_position = 0;
    double m_fill = 0.0;

    bool m_bReported = false;
    bool m_bInPhase = false;
    WorkProgress m_work;
    double m_phaseStartFill = 0.0;
    double m_phaseEndFill = 0.0;
    qint64 m_phaseStartMs = 0;
    quint64 m_phaseStartDone = 0;
    qint64 m_lastReportMs = 0;
};
