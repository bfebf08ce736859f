#include "support/TreeCopy.h"

#include "platform/NativePath.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_WIN
#include <system_error>
#else
#include "support/PosixFileTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#endif

int CopyWorkerCount()
{
    return std::clamp(2 * int(std::thread::hardware_concurrency()), 2, 4);
}

namespace {

#ifndef Q_OS_WIN
using Folder = std::shared_ptr<const FolderHandle>;

// One file for a worker: both folders stay open while the task holds them.
struct FileTask {
    Folder from;
    QByteArray name;
    bool followLink = false;
    Folder to;
};

// The workers and their bounded queue. The walking thread queues files and, while it waits
// for room or for the end, keeps reporting progress through `waiting`; the first failure or
// a stop ends every worker after its current block.
class CopyPool {
public:
    explicit CopyPool(int workers) : m_capacity(size_t(workers) * 8)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~CopyPool() { Close(); }

    // Queues `task`; false when the copy has already failed or was stopped.
    bool Submit(FileTask task, const std::function<bool()>& waiting)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_queue.size() >= m_capacity && !m_stop)
            WaitAWhile(lock, waiting);
        if (m_stop)
            return false;
        m_queue.push_back(std::move(task));
        // One worker is enough for one file; waking them all costs a system call each.
        m_workReady.notify_one();
        return true;
    }

    // Waits until every queued file is copied (or the copy ended early), then ends the workers.
    void Finish(const std::function<bool()>& waiting)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while ((!m_queue.empty() || m_running > 0) && !m_stop)
            WaitAWhile(lock, waiting);
        while (m_running > 0)
            m_progressed.wait(lock);
        lock.unlock();
        Close();
    }

    // Ends the copy early: queued files are dropped, running ones end after their block.
    void Stop() { m_stop = true; }

    bool Failed() const { return m_failed; }
    bool Stopped() const { return m_stop; }
    quint64 Bytes() const { return m_bytes; }
    quint64 Files() const { return m_files; }

private:
    void WaitAWhile(std::unique_lock<std::mutex>& lock, const std::function<bool()>& waiting)
    {
        m_progressed.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        if (!waiting())
            m_stop = true;
        lock.lock();
    }

    void Close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            m_queue.clear();
        }
        m_workReady.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    void Work()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workReady.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const bool wasFull = m_queue.size() >= m_capacity;
            const FileTask task = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_running;
            lock.unlock();
            // The walking thread waits only for room in a full queue or for the end.
            if (wasFull)
                m_progressed.notify_one();

            if (!m_stop) {
                quint64 counted = 0;
                const posix_tree::FileCopy result = posix_tree::CopyFileAt(
                    task.from->Fd(), task.name.constData(), task.followLink, task.to->Fd(),
                    task.name.constData(), [this, &counted](quint64 copied) {
                        m_bytes += copied - counted;
                        counted = copied;
                        return !m_stop;
                    });
                if (result == posix_tree::FileCopy::Copied) {
                    ++m_files;
                } else if (result != posix_tree::FileCopy::Stopped) {
                    m_failed = true;
                    m_stop = true;
                }
            }

            lock.lock();
            --m_running;
            if (m_running == 0 && (m_queue.empty() || m_stop))
                m_progressed.notify_one();
        }
    }

    const size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_workReady;   // workers wait here for a file
    std::condition_variable m_progressed;  // the walking thread waits here for room or the end
    std::deque<FileTask> m_queue;
    int m_running = 0;
    bool m_closing = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<quint64> m_bytes{0};
    std::atomic<quint64> m_files{0};
    std::vector<std::thread> m_threads;
};
#endif

class CopyVisitor : public ITreeVisitor {
public:
    explicit CopyVisitor(const TreeCopyRules& rules) : m_rules(rules) {}

#ifdef Q_OS_WIN
    bool Start(const NativePath& destination)
    {
        m_destinations.push_back(destination.Fs());
        return true;
    }
#else
    bool Start(const NativePath& destination)
    {
        const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_destinations.push_back(std::make_shared<const FolderHandle>(fd));
        if (m_rules.workers > 1 && !m_rules.leaveOutUnreadable)
            m_pool = std::make_unique<CopyPool>(m_rules.workers);
        return true;
    }
#endif

    TreeCopyEnd Finish(WalkEnd walked, TreeCopyTotals* copied)
    {
#ifndef Q_OS_WIN
        if (m_pool) {
            if (m_end != TreeCopyEnd::Copied)
                m_pool->Stop();
            m_pool->Finish([this] { return Report(); });
            if (m_pool->Failed())
                m_end = TreeCopyEnd::Failed;
            else if (m_pool->Stopped() && m_end == TreeCopyEnd::Copied)
                m_end = TreeCopyEnd::Stopped;
            m_bytes = m_pool->Bytes();
            m_files = m_pool->Files();
            m_pool.reset();
        }
#endif
        if (copied)
            *copied = {m_files + m_listedFiles, m_bytes + m_listedBytes};
        // A source whose search cannot start holds nothing to copy.
        if (walked == WalkEnd::RootUnreadable)
            return TreeCopyEnd::Copied;
        return m_end;
    }

    void RootListed(int count) override
    {
        if (m_rules.rootListed)
            m_rules.rootListed(count);
    }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        Top(folder);
        if (m_rules.keep && !m_rules.keep(folder))
            return WalkStep::Skip;
        if (m_rules.listed && !m_rules.listed(folder))
            return Fail();
        if (!Writing() || (m_rules.copyContent && !m_rules.copyContent(folder))) {
            m_destinations.push_back({});
            return WalkStep::Go;
        }
        if (!MakeFolder(folder))
            return Fail();
        return WalkStep::Go;
    }

    WalkStep LeaveFolder(const TreeEntry&) override
    {
        m_destinations.pop_back();
        return WalkStep::Go;
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        Top(file);
        if (m_rules.keep && !m_rules.keep(file))
            return WalkStep::Go;
        if (m_rules.listed && !m_rules.listed(file))
            return Fail();
        if (!Writing() || (m_rules.copyContent && !m_rules.copyContent(file))) {
            m_listedBytes += file.size;
            ++m_listedFiles;
            return Reported();
        }
        return CopyFile(file);
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        Top(entry);
        if (entry.reason == LeftOutReason::Unreadable && !m_rules.leaveOutUnreadable)
            return Fail();
        if (m_rules.keep && !m_rules.keep(entry))
            return WalkStep::Go;
        if (m_rules.leftOut)
            m_rules.leftOut(entry);
        return WalkStep::Go;
    }

private:
    // False below a folder that is not made.
    bool Writing() const
    {
#ifdef Q_OS_WIN
        return !m_destinations.back().empty();
#else
        return m_destinations.back() != nullptr;
#endif
    }

    void Top(const TreeEntry& entry)
    {
        // A folder whose content cannot be read comes back as left out: it counts once.
        if (entry.depth != 1 || !m_rules.topEntry || entry.relativePath == m_lastTop)
            return;
        m_lastTop = entry.relativePath;
        m_rules.topEntry(entry);
    }

    WalkStep Fail()
    {
        m_end = TreeCopyEnd::Failed;
        return WalkStep::Stop;
    }

    bool Report()
    {
        if (!m_rules.progress)
            return true;
#ifndef Q_OS_WIN
        if (m_pool)
            return m_rules.progress(m_pool->Bytes() + m_listedBytes);
#endif
        return m_rules.progress(m_bytes + m_listedBytes);
    }

    WalkStep Reported()
    {
        if (Report())
            return WalkStep::Go;
        m_end = TreeCopyEnd::Stopped;
        return WalkStep::Stop;
    }

#ifdef Q_OS_WIN
    bool MakeFolder(const TreeEntry& folder)
    {
        const std::filesystem::path path = m_destinations.back() / folder.path.filename();
        std::error_code error;
        std::filesystem::create_directory(path, error);
        if (error || std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))
            || !std::filesystem::is_directory(path, error))
            return false;
        m_destinations.push_back(path);
        return true;
    }

    WalkStep CopyFile(const TreeEntry& file)
    {
        const std::filesystem::path target = m_destinations.back() / file.path.filename();
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
            std::filesystem::remove(target, error);
        // The system's copy keeps the modification time.
        std::filesystem::copy_file(file.path, target,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            if (!m_rules.leaveOutUnreadable)
                return Fail();
            TreeEntry leftOut = file;
            leftOut.kind = TreeEntry::Kind::LeftOut;
            leftOut.error = error.value();
            if (m_rules.leftOut)
                m_rules.leftOut(leftOut);
            return Reported();
        }
        m_bytes += file.size;
        ++m_files;
        return Reported();
    }

    std::vector<std::filesystem::path> m_destinations;
#else
    bool MakeFolder(const TreeEntry& folder)
    {
        const int parent = m_destinations.back()->Fd();
        const char* name = folder.name.constData();
        // Not the source's permission bits: a read-only source folder must still be filled.
        if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
            return false;
        // A file or a link in the folder's place fails the copy: nothing is written through it.
        const int fd = posix_tree::OpenFolderAt(parent, name);
        if (fd < 0)
            return false;
        m_destinations.push_back(std::make_shared<const FolderHandle>(fd));
        return true;
    }

    WalkStep CopyFile(const TreeEntry& file)
    {
        if (m_pool) {
            if (!m_pool->Submit({file.folder, file.name, file.throughLink, m_destinations.back()},
                                [this] { return Report(); }))
                return m_pool->Failed() ? Fail() : Stopped();
            return Reported();
        }

        const quint64 before = m_bytes;
        int error = 0;
        const posix_tree::FileCopy result = posix_tree::CopyFileAt(
            file.folder->Fd(), file.name.constData(), file.throughLink,
            m_destinations.back()->Fd(), file.name.constData(),
            [this, before](quint64 copied) {
                m_bytes = before + copied;
                return Report();
            },
            &error);
        switch (result) {
        case posix_tree::FileCopy::Copied:
            ++m_files;
            break;
        case posix_tree::FileCopy::Stopped:
            return Stopped();
        case posix_tree::FileCopy::Failed:
            return Fail();
        case posix_tree::FileCopy::SourceUnreadable: {
            if (!m_rules.leaveOutUnreadable)
                return Fail();
            m_bytes = before;
            TreeEntry leftOut = file;
            leftOut.kind = TreeEntry::Kind::LeftOut;
            leftOut.reason = LeftOutReason::Unreadable;
            leftOut.error = error;
            if (m_rules.leftOut)
                m_rules.leftOut(leftOut);
            break;
        }
        }
        return Reported();
    }

    WalkStep Stopped()
    {
        m_end = TreeCopyEnd::Stopped;
        return WalkStep::Stop;
    }

    std::vector<std::shared_ptr<const FolderHandle>> m_destinations;
    std::unique_ptr<CopyPool> m_pool;
#endif

    const TreeCopyRules& m_rules;
    TreeCopyEnd m_end = TreeCopyEnd::Copied;
    quint64 m_bytes = 0;
    quint64 m_files = 0;
    // Files only listed, not copied.
    quint64 m_listedBytes = 0;
    quint64 m_listedFiles = 0;
    QByteArray m_lastTop;
};

} // namespace

TreeCopyEnd CopyTree(const NativePath& source, const NativePath& destination, const TreeCopyRules& rules,
                     TreeCopyTotals* copied)
{
    CopyVisitor visitor(rules);
    if (!visitor.Start(destination))
        return TreeCopyEnd::Failed;
    WalkOptions options;
    options.destination = destination.Text();
    options.sortByName = rules.sortByName;
    const WalkEnd walked = WalkTree(source, visitor, options);
    return visitor.Finish(walked, copied);
}
