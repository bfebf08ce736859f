#include "support/WriteBackBatches.h"

#include "platform/DiskFlush.h"
#include "support/WorkerThread.h"

namespace {

// Large enough that the calls cost nothing beside the copy, small enough that the disk works
// while the copy goes on and the last flush has little left.
constexpr quint64 kBatchFiles = 4096;
constexpr quint64 kBatchBytes = quint64(256) << 20;

} // namespace

CWriteBackBatches::CWriteBackBatches(NativePath folder) : m_folder(std::move(folder))
{
    m_thread = StartWorkerThread([this] { HandOver(); });
}

CWriteBackBatches::~CWriteBackBatches()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_due.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CWriteBackBatches::Written(quint64 files, quint64 bytes)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_files += files;
        m_bytes += bytes;
        if (m_files < kBatchFiles && m_bytes < kBatchBytes)
            return;
        m_files = 0;
        m_bytes = 0;
        // A batch that comes due while the last one is still handed over joins it.
        m_handOverDue = true;
    }
    m_due.notify_one();
}

void CWriteBackBatches::HandOver()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_due.wait(lock, [this] { return m_handOverDue || m_closing; });
        if (m_closing)
            return;
        m_handOverDue = false;
        lock.unlock();
        StartFileSystemWriteBack(m_folder);
        lock.lock();
    }
}
