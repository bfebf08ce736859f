#include "pack/RunProgress.h"

#include <QLocale>
#include <QStringList>

#include <cmath>
#include <iterator>

namespace {

// The step positions of a run as shares of its range: after site discovery, after the space
// check, after the copy, before the pack log.
constexpr double kStepBoundaries[] = {0.125, 0.25, 0.75, 1.0};
// A Global run spends about as long on its archive as on everything before it.
constexpr double kGlobalStepsShare = 0.5;
// ... and the archive is followed by the removal of the folder it was made from.
constexpr double kGlobalArchiveEnd = 0.95;

// How long a phase must have worked before its remaining time is guessed, and how long a
// pause in its reports makes the guess worthless.
constexpr qint64 kEstimateAfterMs = 3000;
constexpr qint64 kEstimateStaleMs = 3000;

const QString kDash = QStringLiteral(" \u2014 ");

// The program speaks English; its numbers are grouped the English way: 12,000.
QString Count(quint64 value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(value));
}

struct ByteText {
    QString number;
    QString unit;
};

// 1.2 GB, 800 MB, 512 bytes: one decimal below ten, whole numbers above.
ByteText Bytes(quint64 bytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1000)
        return {Count(bytes), QStringLiteral("bytes")};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1000.0 && unit + 1 < int(std::size(units))) {
        value /= 1024.0;
        ++unit;
    }
    const QString number = value < 9.95 ? QString::number(value, 'f', 1)
                                         : Count(quint64(std::llround(value)));
    return {number, QLatin1String(units[unit])};
}

// "1.2 of 4.5 GB", "800 MB of 1.9 GB", "12,000 of 70,000 files"; without a total only what
// is done.
QString Amounts(const WorkProgress& work)
{
    if (work.inBytes) {
        const ByteText done = Bytes(work.done);
        if (work.total == 0)
            return done.number + QLatin1Char(' ') + done.unit;
        const ByteText total = Bytes(work.total);
        const QString doneText =
            done.unit == total.unit ? done.number : done.number + QLatin1Char(' ') + done.unit;
        return doneText + QStringLiteral(" of ") + total.number + QLatin1Char(' ') + total.unit;
    }
    const quint64 last = work.total == 0 ? work.done : work.total;
    const QString files = last == 1 ? QStringLiteral("file") : QStringLiteral("files");
    if (work.total == 0)
        return Count(work.done) + QLatin1Char(' ') + files;
    return Count(work.done) + QStringLiteral(" of ") + Count(work.total) + QLatin1Char(' ') + files;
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
    Advance(fill);
    if (m_bInPhase && fill >= m_phaseEndFill - 1e-9)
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

QString CRunProgress::Text(qint64 nowMs) const
{
    const bool deleting = m_bInPhase && m_work.phase == WorkPhase::Deleting;
    if (m_bStopping && !deleting)
        return QStringLiteral("Stopping\u2026");
    if (!m_bInPhase)
        return StepText();
    QString text = PhaseLabel() + kDash + Amounts(m_work);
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
    return m_bGlobal ? share * kGlobalStepsShare : share;
}

double CRunProgress::NextBoundary(double fill) const
{
    const double scale = m_bGlobal ? kGlobalStepsShare : 1.0;
    for (const double boundary : kStepBoundaries) {
        if (boundary * scale > fill + 1e-9)
            return boundary * scale;
    }
    if (m_bGlobal) {
        for (const double boundary : {kGlobalArchiveEnd, 1.0}) {
            if (boundary > fill + 1e-9)
                return boundary;
        }
    }
    return fill;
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
    if (share < kStepBoundaries[1])
        return QStringLiteral("Checking the free space");
    if (share < kStepBoundaries[2])
        return QStringLiteral("Copying the data");
    if (share < kStepBoundaries[3])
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
