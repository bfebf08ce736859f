// The text of the console's one progress line: how far the run is (the bar) and, while a long
// phase reports its amounts, the phase, done and total, rate and time left, in the manner of
// `rsync --info=progress2`. Pure: the caller gives the time, so the text can be tested.
#pragma once

#include "pack/RunProgress.h"
#include "platform/DialogHost.h"
#include "support/ByteSize.h"

#include <QString>
#include <QtGlobal>

class ProgressLine {
public:
    // A line for an ordinary run, or for a Global one, whose archive takes most of the bar.
    explicit ProgressLine(bool global = false) : m_bar(global) {}

    // The bar's range and position, as the run sets them.
    void SetBar(int lower, int upper, int position);
    // How far a long phase has come, at `nowMs` on a steady clock. A new phase, or amounts
    // that start again from a smaller count, start a new rate measurement; true then.
    bool Report(const WorkProgress& work, qint64 nowMs);
    // Forgets the phase: the line shows the bar alone until the next report.
    void EndPhase();

    // "[ 37%] Copying Unit3  1.2 GiB of 4.6 GiB  85.3 MiB/s  0:00:39 left"; the rate shows
    // once the phase has run for a moment, the time left when the total is known too. Without
    // a phase, the step the bar stands in: "[ 37%] Copying the data".
    QString Text(qint64 nowMs) const;
    // How full the bar is, in percent, as the window shows it: the step positions the run
    // sets, and within a long phase the share of its work done. 0 while the range is empty.
    int BarPercent() const;

private:
    CRunProgress m_bar;
    bool m_inPhase = false;
    WorkProgress m_work;
    quint64 m_startDone = 0;  // amount at the first report of the phase
    qint64 m_startMs = 0;     // time of that report
    qint64 m_lastMs = 0;      // time of the latest report
};

// "0:00:39", "12:04:05".
QString FormatDuration(qint64 seconds);
