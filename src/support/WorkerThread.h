// The one place that starts worker threads. A system with no thread left to give (a process
// limit reached, a container's cap) makes a thread's start fail; the work is then done on the
// calling thread, slower but whole, never cut short by an abort.
#pragma once

#include <functional>
#include <thread>

class QThread;

// Starts `work` on a new thread. An empty thread (not joinable) when none could be started:
// `work` has not run then, and the caller does it on its own thread.
std::thread StartWorkerThread(const std::function<void()>& work);

// Starts a Qt thread (one that an event loop watches). False when it could not be started: it
// has not run and sends no finished signal.
bool StartWorkerThread(QThread& thread);

// While one of these lives, every StartWorkerThread fails as on a system without a thread to
// spare, so that tests can walk the path a failed start takes.
class CFailingThreadStarts {
public:
    CFailingThreadStarts();
    ~CFailingThreadStarts();
    CFailingThreadStarts(const CFailingThreadStarts&) = delete;
    CFailingThreadStarts& operator=(const CFailingThreadStarts&) = delete;
};
