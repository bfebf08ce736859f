#include "app/RunBridge.h"

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>

CRunBridge::CRunBridge(QObject& window) : m_window(window) {}

bool CRunBridge::OnWindowThread() const
{
    return QThread::currentThread() == m_window.thread();
}

void CRunBridge::RunOnWindowThread(const std::function<void()>& function)
{
    if (OnWindowThread()) {
        function();
        return;
    }
    // Nothing of the run comes up over the Stop question, least of all its closing message.
    WaitWhileHeld();
    if (m_bClosed)
        return;
    QSemaphore done;
    const std::function<void()> handover = [this, &function, &done] {
        if (!m_bClosed)
            function();
        done.release();
    };
    QMetaObject::invokeMethod(
        &m_window,
        [this, handover] {
            // Handed over just as the Stop question opened: it waits for the answer too.
            if (m_bHolding && !m_bClosed)
                m_deferred.push_back(handover);
            else
                handover();
        },
        Qt::QueuedConnection);
    done.acquire();
}

void CRunBridge::Hold()
{
    m_bHolding = true;
    QMutexLocker lock(&m_holdLock);
    m_bHeld = true;
}

void CRunBridge::Release()
{
    m_bHolding = false;
    EndHold();
}

void CRunBridge::Close()
{
    m_bClosed = true;
    EndHold();
}

void CRunBridge::EndHold()
{
    {
        QMutexLocker lock(&m_holdLock);
        m_bHeld = false;
        m_holdEnded.wakeAll();
    }
    std::vector<std::function<void()>> handovers;
    handovers.swap(m_deferred);
    for (const std::function<void()>& handover : handovers)
        handover();
}

void CRunBridge::WaitWhileHeld() const
{
    if (OnWindowThread() || !m_bHeld.load())
        return;
    QMutexLocker lock(&m_holdLock);
    ++m_waitingThreads;
    while (m_bHeld.load() && !m_bClosed.load())
        m_holdEnded.wait(&m_holdLock);
    --m_waitingThreads;
}

bool CRunBridge::IsRunWaiting() const
{
    QMutexLocker lock(&m_holdLock);
    // Once the hold ends the run is on its way, even before its thread has woken.
    return m_bHeld.load() && m_waitingThreads > 0;
}
