// The crossing from a command's worker thread to the window's thread. The worker hands a call
// over (a question, a message, a change of the fields) and waits until the window's thread has
// run it. While the window holds the run, as it does while it asks whether to stop, the worker
// waits before it hands anything over and at its next check for a stop; what reached the
// window just as the hold began waits for its end.
#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <vector>

class QObject;

class CRunBridge {
public:
    // `window` is the object whose thread runs what is handed over.
    explicit CRunBridge(QObject& window);

    bool OnWindowThread() const;

    // Runs `function` on the window's thread and returns once it has run; on that thread at
    // once. Once the bridge is closed it runs nothing and returns at once.
    void RunOnWindowThread(const std::function<void()>& function);

    // On the window's thread: holds the run until Release, which also runs what was handed
    // over meanwhile.
    void Hold();
    void Release();
    bool Holding() const { return m_bHolding; }

    // On the worker: returns once the run is not held (or the bridge is closed); on the
    // window's thread at once.
    void WaitWhileHeld() const;
    // True while the run is held and its worker waits in the hold.
    bool IsRunWaiting() const;

    // The window goes: nothing handed over runs any more (the worker's calls get their
    // defaults), and a held worker goes on.
    void Close();
    bool Closed() const { return m_bClosed.load(); }

private:
    // Lets a held worker go on.
    void EndHold();

    QObject& m_window;
    bool m_bHolding = false;
    std::atomic<bool> m_bClosed{false};
    // The hold; how many worker threads wait in it.
    mutable QMutex m_holdLock;
    mutable QWaitCondition m_holdEnded;
    std::atomic<bool> m_bHeld{false};
    mutable int m_waitingThreads = 0;
    // Hand-overs that reached the window's thread while the run was held.
    std::vector<std::function<void()>> m_deferred;
};
