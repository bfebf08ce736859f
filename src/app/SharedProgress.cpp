/*
 * Keeps the progress of a command behind one mutex, so that the window does not see a report half
 * noted. Reports feed both CRunProgress, which gives the bar's fill and the line's words, and
 * CByteRate, which gives the speed; Look joins them with the bar's flags under a single lock.
 * CByteRate has no lock of its own and relies on the one CSharedProgress holds. Start belongs
 * before a command's first report, since it drops the progress and rate of the command before.
 */
#include "app/SharedProgress.h"

#include "support/ByteSize.h"

namespace {

// A rate shows once the phase has gone on this long: the first moments of a copy say little.
constexpr qint64 kRateAfterMs = 1000;

} // namespace

void CByteRate::Report(const WorkProgress& work, qint64 nowMs)
{
    // A drop in the amount done means new work even under the same phase and subject: after 500, a
    // report of 20 starts the measurement again. This also keeps the subtraction in Text from
    // wrapping below zero.
    const bool samePhase = m_bStarted && m_first.phase == work.phase
                           && m_first.subject == work.subject && m_first.inBytes == work.inBytes
                           && work.done >= m_latest.done;
    if (!samePhase) {
        m_bStarted = true;
        m_first = work;
        m_firstMs = nowMs;
    }
    m_latest = work;
    m_latestMs = nowMs;
}

QString CByteRate::Text() const
{
    // The rate is the average since the phase's first report, and it stands still between reports.
    // The minimum span also rules out a division by zero.
    const qint64 spanMs = m_latestMs - m_firstMs;
    if (!m_bStarted || !m_latest.inBytes || spanMs < kRateAfterMs)
        return QString();
    // From 10,000,000 to 40,000,000 bytes in 2000 ms gives 30,000,000 * 1000 / 2000 = 15,000,000
    // bytes per second.
    const quint64 perSecond = (m_latest.done - m_first.done) * 1000 / quint64(spanMs);
    return FormatBytes(perSecond) + QStringLiteral("/s");
}

void CSharedProgress::Start(bool global)
{
    QMutexLocker lock(&m_lock);
    m_runProgress = CRunProgress(global);
    m_rate.Reset();
    m_bStopping = false;
    m_bBarEverShown = false;
}

void CSharedProgress::ShowBar(bool visible)
{
    QMutexLocker lock(&m_lock);
    m_bBarShownByRun = visible;
    // Stays set after the bar is hidden, until Start; Look uses it to tell a bar not yet shown
    // from one the run has hidden.
    m_bBarEverShown = m_bBarEverShown || visible;
}

void CSharedProgress::SetRange(int lower, int upper)
{
    QMutexLocker lock(&m_lock);
    m_runProgress.SetRange(lower, upper);
}

int CSharedProgress::Position() const
{
    QMutexLocker lock(&m_lock);
    return m_runProgress.Position();
}

void CSharedProgress::SetPosition(int position)
{
    QMutexLocker lock(&m_lock);
    m_runProgress.SetPosition(position);
}

void CSharedProgress::Report(const WorkProgress& work, qint64 elapsedMs)
{
    QMutexLocker lock(&m_lock);
    m_runProgress.Report(work, elapsedMs);
    m_rate.Report(work, elapsedMs);
}

void CSharedProgress::SetStopping()
{
    QMutexLocker lock(&m_lock);
    m_runProgress.SetStopping();
    m_bStopping = true;
}

bool CSharedProgress::DiscardingEarlierPackage() const
{
    QMutexLocker lock(&m_lock);
    return m_runProgress.DiscardingEarlierPackage();
}

ProgressLook CSharedProgress::Look(bool running, qint64 elapsedMs) const
{
    QMutexLocker lock(&m_lock);
    ProgressLook look;
    // Work reported before the run shows its bar (emptying the package folder) shows the bar
    // too; from then on the run decides.
    look.barVisible =
        m_bBarShownByRun || (running && !m_bBarEverShown && m_runProgress.HasReportedWork());
    look.fill = m_runProgress.Fill();
    if (running) {
        look.text = m_runProgress.Text(elapsedMs);
        const QString rate = m_rate.Text();
        // Once a stop is asked for, the speed is left off the line.
        if (!m_bStopping && !rate.isEmpty())
            look.text += QStringLiteral(" \u2014 ") + rate;
    }
    return look;
}
