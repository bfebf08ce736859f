/*
 * Passes blocks from a caller to one worker thread through a single slot, `m_block`. `m_busy` says
 * who owns the slot: Write() fills it only while the flag is down, and Run() clears the flag once
 * the block is written. The first error stays and stops later writes.
 */
#include "support/BackgroundWriter.h"

#include "platform/NativeFile.h"
#include "support/WorkerThread.h"

// `m_thread` is declared last, so the mutex, the condition and the flags exist before Run() can
// use them.
CBackgroundWriter::CBackgroundWriter(CNativeFile& file)
    : m_file(file), m_thread(StartWorkerThread([this] { Run(); }))
{
}

CBackgroundWriter::~CBackgroundWriter()
{
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool CBackgroundWriter::Write(std::string& block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    if (!m_error.isEmpty())
        return false;
    // In this case `block` is not swapped and keeps its content.
    if (!m_thread.joinable()) {
        // No thread could be started: the block is written here and now.
        if (WriteOut(block))
            return true;
        m_error = m_file.ErrorText();
        return false;
    }
    m_block.swap(block);
    m_busy = true;
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool CBackgroundWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    return m_error.isEmpty();
}

QString CBackgroundWriter::ErrorText() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void CBackgroundWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_closing; });
        // Closing ends the loop only when no block waits, so none handed over is dropped.
        if (!m_busy)
            return;
        lock.unlock();
        // Written without the lock, so ErrorText() need not wait for the disk; `m_busy` keeps
        // Write() away from `m_block` and the file meanwhile.
        const bool written = WriteOut(m_block);
        lock.lock();
        if (!written)
            m_error = m_file.ErrorText();
        m_busy = false;
        m_changed.notify_all();
    }
}

bool CBackgroundWriter::WriteOut(const std::string& block)
{
    if (!m_file.Write(block.data(), static_cast<qint64>(block.size())))
        return false;
    // The file is flushed whole before it counts: the disk can take each block as it comes.
    m_file.StartWriteBack();
    return true;
}
