#include "support/WorkerThread.h"

#include <QThread>

#include <atomic>
#include <system_error>

namespace {

std::atomic<int> g_failingStarts{0};

} // namespace

std::thread StartWorkerThread(const std::function<void()>& work)
{
    if (g_failingStarts.load() > 0)
        return std::thread();
    try {
        return std::thread(work);
    } catch (const std::system_error&) {
        // The work is the caller's to do now.
        return std::thread();
    }
}

bool StartWorkerThread(QThread& thread)
{
    if (g_failingStarts.load() > 0)
        return false;
    thread.start();
    // A start that failed leaves the thread neither running nor finished.
    return thread.isRunning() || thread.isFinished();
}

CFailingThreadStarts::CFailingThreadStarts()
{
    ++g_failingStarts;
}

CFailingThreadStarts::~CFailingThreadStarts()
{
    --g_failingStarts;
}
