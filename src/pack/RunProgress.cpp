#include "pack/RunProgress.h"

#include "support/ByteSize.h"

#include <QStringList>

#include <cmath>
#include <iterator>

namespace {

// Where the bar stands at a step position of the run, both as shares of the whole;
// `measured`: the phase that ends here reports its bytes against a known total.
struct StepMark {
    double position;
    double fill;
    bool measured = false;
};

// The step positions of a run (after site discovery, after the space check, after the copy,
// before the pack log), each phase weighed by the bytes it reads and writes: an ordinary
// copy reads and writes every byte of the data; the steps around it only look at the
// folders and rewrite the small markup files.
constexpr StepMark kOrdinarySteps[] = {
    {0.0, 0.0}, {0.125, 0.02}, {0.25, 0.06}, {0.75, 0.94, true}, {1.0, 1.0}};
// A Global run's copy writes only the markup files and lists the rest; its archive reads
// every byte again and writes it, and the folder it was made from is deleted at the end.
constexpr StepMark kGlobalSteps[] = {
    {0.0, 0.0}, {0.125, 0.01}, {0.25, 0.03}, {0.75, 0.06}, {1.0, 0.08}};
constexpr double kGlobalArchiveEnd = 0.96;

// How long a phase must have worked before its remaining time is guessed, and how long a
// pause in its reports makes the guess worthless.
constexpr qint64 kEstimateAfterMs = 3000;
constexpr qint64 kEstimateStaleMs = 3000;

const QString kDash = QStringLiteral(" \u2014 ");

// The fill at `share` of the run's range, between the step marks around it.
template <size_t N>
double FillAt(const StepMark (&marks)[N], double share)
{
    for (size_t i = 1; i < N; ++i) {
        if (share <= marks[i].position) {
            const StepMark& from = marks[i - 1];
            const StepMark& to = marks[i];
            const double within = (share - from.position) / (to.position - from.position);
            return from.fill + (to.fill - from.fill) * within;
        }
    }
    return marks[N - 1].fill;
}

QString TimeLeft(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(qMax<qint64>(1, seconds));
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QString PhaseAmounts(const WorkProgress& work)
{
    if (work.inBytes) {
        if (work.total == 0)
            return FormatBytes(work.done);
        return FormatBytes(work.done) + QStringLiteral(" of ") + FormatBytes(work.total);
    }
    const quint64 last = work.total == 0 ? work.done : work.total;
    const QString files = last == 1 ? QStringLiteral("file") : QStringLiteral("files");
    if (work.total == 0)
        return FormatCount(work.done) + QLatin1Char(' ') + files;
    return FormatCount(work.done) + QStringLiteral(" of ") + FormatCount(work.total)
           + QLatin1Char(' ') + files;
}

CRunProgress::CRunProgress(bool global) : m_bGlobal(global) {}

void CRunProgress::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    m_position = qBound(lower, m_position, qMax(lower, upper));
    Advance(CoreFill());
}

void CRunProgress::SetPosition(int position)
{
    m_position = qBound(m_lower, position, qMax(m_lower, m_upper));
    const double fill = CoreFill();
    const bool phaseEnded = fill >= m_phaseEndFill - 1e-9;
    // Inside a phase that counts its bytes against a known total, the bytes move the bar:
    // the run's steps within it (one per site folder, whatever its size) would make it jump.
    const bool bytesLead = m_bInPhase && m_work.inBytes && m_work.total > 0;
    if (!bytesLead || phaseEnded)
        Advance(fill);
    if (m_bInPhase && phaseEnded)
        m_bInPhase = false;
}

void CRunProgress::Report(const WorkProgress& work, qint64 nowMs)
{
    if (!m_bInPhase || work.phase != m_work.phase) {
        m_bInPhase = true;
        m_phaseStartFill = m_fill;
        m_phaseEndFill = NextBoundary(m_fill);
        m_phaseStartMs = nowMs;
        m_phaseStartDone = work.done;
    }
    m_bReported = true;
    m_work = work;
    m_lastReportMs = nowMs;
    if (work.total > 0) {
        const double share = double(qMin(work.done, work.total)) / double(work.total);
        Advance(m_phaseStartFill + (m_phaseEndFill - m_phaseStartFill) * share);
    }
}

void CRunProgress::SetStopping()
{
    m_bStopping = true;
}

bool CRunProgress::DiscardingEarlierPackage() const
{
    return m_bInPhase && m_work.phase == WorkPhase::Discarding;
}

QString CRunProgress::Text(qint64 nowMs) const
{
    const bool deleting = m_bInPhase && m_work.phase == WorkPhase::Deleting;
    if (m_bStopping && !deleting)
        return QStringLiteral("Stopping\u2026");
    if (!m_bInPhase)
        return StepText();
    QString text = PhaseLabel() + kDash + PhaseAmounts(m_work);
    const qint64 secondsLeft = SecondsLeft(nowMs);
    if (secondsLeft >= 0)
        text += kDash + TimeLeft(secondsLeft);
    return text;
}

double CRunProgress::CoreFill() const
{
    if (m_upper <= m_lower)
        return 0.0;
    const double share = double(m_position - m_lower) / double(m_upper - m_lower);
    return m_bGlobal ? FillAt(kGlobalSteps, share) : FillAt(kOrdinarySteps, share);
}

double CRunProgress::NextBoundary(double fill) const
{
    const auto after = [fill](double boundary) { return boundary > fill + 1e-9; };
    if (m_bGlobal) {
        for (const StepMark& mark : kGlobalSteps) {
            if (after(mark.fill))
                return mark.fill;
        }
        for (const double boundary : {kGlobalArchiveEnd, 1.0}) {
            if (after(boundary))
                return boundary;
        }
        return fill;
    }
    for (const StepMark& mark : kOrdinarySteps) {
        if (after(mark.fill))
            return mark.fill;
    }
    return fill;
}

double CRunProgress::LargestStepShare(bool global)
{
    double largest = 0.0;
    const auto widen = [&largest](const StepMark* marks, size_t count) {
        for (size_t i = 1; i < count; ++i) {
            if (!marks[i].measured)
                largest = qMax(largest, marks[i].fill - marks[i - 1].fill);
        }
    };
    if (global) {
        widen(kGlobalSteps, std::size(kGlobalSteps));
        largest = qMax(largest, 1.0 - kGlobalArchiveEnd);
    } else {
        widen(kOrdinarySteps, std::size(kOrdinarySteps));
    }
    return largest;
}

void CRunProgress::Advance(double fill)
{
    m_fill = qMax(m_fill, qBound(0.0, fill, 1.0));
}

QString CRunProgress::StepText() const
{
    if (m_upper <= m_lower)
        return QStringLiteral("Looking at the folders");
    const double share = double(m_position - m_lower) / double(m_upper - m_lower);
    if (share < kOrdinarySteps[2].position)
        return QStringLiteral("Checking the free space");
    if (share < kOrdinarySteps[3].position)
        return QStringLiteral("Copying the data");
    if (share < kOrdinarySteps[4].position)
        return QStringLiteral("Preparing the sites");
    return m_bGlobal ? QStringLiteral("Writing the archive") : QStringLiteral("Writing the pack log");
}

QString CRunProgress::PhaseLabel() const
{
    auto withSubject = [this](const QString& label, const QString& general) {
        return m_work.subject.isEmpty() ? general : label + QLatin1Char(' ') + m_work.subject;
    };
    switch (m_work.phase) {
    case WorkPhase::Measuring:
        return withSubject(QStringLiteral("Measuring"), QStringLiteral("Measuring the data"));
    case WorkPhase::Emptying:
    case WorkPhase::Discarding:
        return QStringLiteral("Deleting the previous package");
    case WorkPhase::Copying:
        return withSubject(QStringLiteral("Copying"), QStringLiteral("Copying the data"));
    case WorkPhase::Gathering:
        return withSubject(QStringLiteral("Copying linked files of"),
                           QStringLiteral("Copying linked files"));
    case WorkPhase::Archiving:
        return QStringLiteral("Writing the archive");
    case WorkPhase::Verifying:
        return withSubject(QStringLiteral("Checking"), QStringLiteral("Checking the package"));
    case WorkPhase::Hashing:
        return QStringLiteral("Making the checksum list");
    case WorkPhase::Deleting:
        break;
    }
    // Only a Global run deletes a folder it finished with; anywhere else it is the package
    // of a run that did not end.
    if (m_bGlobal && !m_bStopping)
        return QStringLiteral("Deleting the temporary package folder");
    return QStringLiteral("Deleting the unfinished package");
}

qint64 CRunProgress::SecondsLeft(qint64 nowMs) const
{
    const qint64 worked = m_lastReportMs - m_phaseStartMs;
    if (m_work.total == 0 || m_work.done <= m_phaseStartDone || worked < kEstimateAfterMs
        || nowMs - m_lastReportMs > kEstimateStaleMs)
        return -1;
    const double perMs = double(m_work.done - m_phaseStartDone) / double(worked);
    const double left = double(m_work.total - qMin(m_work.done, m_work.total)) / perMs;
    return qint64(std::ceil((left - double(nowMs - m_lastReportMs)) / 1000.0));
}
