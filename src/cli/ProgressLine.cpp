#include "cli/ProgressLine.h"

namespace {

// A rate measured over less time than this jumps about too much to be worth showing.
constexpr qint64 kMinRateSpanMs = 250;

// The amount in the phase's unit, grouped as every count the programs show.
QString Amount(quint64 amount, bool inBytes)
{
    return inBytes ? FormatBytes(amount) : FormatCount(amount);
}

} // namespace

QString FormatDuration(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ProgressLine::SetBar(int lower, int upper, int position)
{
    m_bar.SetRange(lower, upper);
    m_bar.SetPosition(position);
}

bool ProgressLine::Report(const WorkProgress& work, qint64 nowMs)
{
    // m_inPhase is tested so that the same phase reported again after EndPhase starts a fresh
    // measurement. Restarting on a smaller amount also keeps m_work.done at or above m_startDone,
    // which the unsigned subtraction in Text relies on.
    const bool newPhase = !m_inPhase || work.phase != m_work.phase
                          || work.inBytes != m_work.inBytes || work.done < m_work.done;
    if (newPhase) {
        m_inPhase = true;
        m_startDone = work.done;
        m_startMs = nowMs;
    }
    m_work = work;
    m_lastMs = nowMs;
    m_bar.Report(work, nowMs);
    return newPhase;
}

void ProgressLine::EndPhase()
{
    m_inPhase = false;
}

int ProgressLine::BarPercent() const
{
    // A hair above the exact share, so that 0.29 of the bar shows as 29, not 28.
    return int(m_bar.Fill() * 100.0 + 1e-6);
}

QString ProgressLine::Text(qint64 nowMs) const
{
    // The window's names of the steps and phases, and its amounts.
    QString text = QStringLiteral("[%1%] ").arg(BarPercent(), 3);
    if (!m_inPhase)
        return text + m_bar.StepText();

    text += m_bar.PhaseLabel() + QStringLiteral("  ") + PhaseAmounts(m_work);
    const qint64 spanMs = qMax(nowMs, m_lastMs) - m_startMs;
    const quint64 doneInPhase = m_work.done - m_startDone;
    const bool phaseDone = m_work.total > 0 && m_work.done >= m_work.total;
    if (phaseDone || spanMs < kMinRateSpanMs || doneInPhase == 0)
        return text;
    const double perSecond = double(doneInPhase) * 1000.0 / double(spanMs);
    text += QStringLiteral("  ") + Amount(quint64(perSecond), m_work.inBytes) + QStringLiteral("/s");
    if (m_work.total > 0)
        text += QStringLiteral("  ")
                + FormatDuration(qint64(double(m_work.total - m_work.done) / perSecond + 0.5))
                + QStringLiteral(" left");
    return text;
}
