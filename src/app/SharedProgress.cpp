#include "app/SharedProgress.h"

void CSharedProgress::Start(bool global)
{
    QMutexLocker lock(&m_lock);
    m_runProgress = CRunProgress(global);
    m_bBarEverShown = false;
}

void CSharedProgress::ShowBar(bool visible)
{
    QMutexLocker lock(&m_lock);
    m_bBarShownByRun = visible;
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
}

void CSharedProgress::SetStopping()
{
    QMutexLocker lock(&m_lock);
    m_runProgress.SetStopping();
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
    if (running)
        look.text = m_runProgress.Text(elapsedMs);
    return look;
}
