#include "support/TreeCopy.h"

#include "platform/NativePath.h"
#include "support/ChangingFiles.h"
#include "support/ContentDigests.h"
#include "support/ErrorRecord.h"
#include "support/WalkRecord.h"
#include "support/WriteBackBatches.h"
#include "support/WorkerThread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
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
    return std::clamp(2 * QThread::idealThreadCount(), 2, 8);
}

namespace {

#ifndef Q_OS_WIN
using Folder = std::shared_ptr<const FolderHandle>;

// A copy that put the file into the destination, steady or not.
bool Taken(posix_tree::FileCopy result)
{
    return result == posix_tree::FileCopy::Copied || result == posix_tree::FileCopy::Changed;
}

// A file a worker could not copy as it was listed: gone, replaced, or changing while it was
// read.
struct ToldFile {
    TreeEntry file;
    bool changed = false;  // copied as its last read found it; otherwise left out, gone or replaced
};

// Files of one destination folder for one worker, in walk order: one hand-over for several
// files, and one worker creating in the folder at a time. Both folders stay open while the
// batch holds them.
struct FileBatch {
    Folder to;
    std::vector<TreeEntry> files;
    quint64 firstOrder = 0;  // the first file's place among the files queued, in walk order
    quint64 bytes = 0;
};

// Takes `file` from the earlier package into the folder `to` when its record proves it
// unchanged on both sides: true when it was linked there.
bool KeptFromEarlier(const TreeCopyRules& rules, const TreeEntry& file, int to)
{
    if (!rules.earlier || !rules.earlier->files)
        return false;
    const CopiedFile* earlier = rules.earlier->files->Find(file.relativePath);
    if (!earlier)
        return false;
    const NativePath earlierPath =
        NativePath::FromNative(rules.earlier->folder.Bytes() + '/' + file.relativePath);
    WrittenFileState linked;
    if (!posix_tree::LinkUnchangedFile(file.folder->Get(), file.name.constData(), file.throughLink,
                                       *earlier, earlierPath, to, file.name.constData(), linked))
        return false;
    if (rules.digests && !earlier->digest.isEmpty())
        rules.digests->Record(linked, earlier->digest);
    if (rules.record) {
        CopiedFile kept = *earlier;
        kept.written = linked;
        rules.record->Add(file.relativePath, kept);
    }
    return true;
}

// Records the steady copy of `file` that is now in the folder `to`.
void RecordCopied(const TreeCopyRules& rules, const TreeEntry& file, int to)
{
    struct stat written;
    if (!rules.record || ::fstatat(to, file.name.constData(), &written, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    rules.record->Add(file.relativePath,
                      CopiedFile{file.identity, file.mode & 0777, posix_tree::WrittenStateOf(written),
                                 QByteArray()});
}

// A batch ends at so many files or bytes: small files go several to a hand-over, large ones
// are still shared among the workers.
constexpr size_t kBatchFiles = 32;
constexpr quint64 kBatchBytes = quint64(8) << 20;
// Enough batches queued per worker for the queue to reach into the next folders.
constexpr size_t kBatchesPerWorker = 32;

// A file copy that failed: the source file when it could not be read, the package's file when
// it could not be written.
ErrorRecord CopyFailure(posix_tree::FileCopy result, const QString& source,
                        const QString& destination, const QByteArray& relativePath, int error)
{
    TreeEntry file;
    file.relativePath = relativePath;
    if (result == posix_tree::FileCopy::SourceUnreadable)
        return ErrnoRecord(QStringLiteral("cannot read"), TreeEntryPath(source, file), error);
    return ErrnoRecord(QStringLiteral("cannot write"), TreeEntryPath(destination, file), error);
}

// The workers and their bounded queue. The walking thread queues files and, while it waits
// for room or for the end, keeps reporting progress through `waiting`; the first failure or
// a stop ends every worker after its current block.
//
// A file is created under the lock of its folder, which the file system holds for one
// creation at a time: workers that create in one folder together wait for each other (the
// kernel spins on that lock), while creations in different folders go on side by side. So the
// files go in batches of one folder, the queue holds the batches of several folders, and a
// worker takes the first batch of a folder that no other worker is copying into just then.
class CopyPool {
public:
    // Starts up to `rules.workers` threads: as many as the system gives. `rules.digests` (when
    // set) hears every copy's digest; `source` and `destination` only name the files of a
    // failure.
    CopyPool(const TreeCopyRules& rules, const CStopToken& stop, const QString& source,
             const QString& destination)
        : m_capacity(size_t(rules.workers) * kBatchesPerWorker), m_rules(rules), m_source(source),
          m_destination(destination), m_stop([&stop] { return stop.Requested(); }),
          m_copyingInto(size_t(rules.workers)), m_writeBack(destination)
    {
        for (int i = 0; i < rules.workers; ++i) {
            std::thread thread = StartWorkerThread([this, i] { Work(m_copyingInto[size_t(i)]); });
            if (!thread.joinable())
                break;
            m_threads.push_back(std::move(thread));
        }
    }
    ~CopyPool() { Close(); }

    // The number of workers that started; with none the walking thread copies alone.
    int Workers() const { return int(m_threads.size()); }

    // Adds `file` to be copied into `to`; false when the copy has already failed or was
    // stopped. Called by the walking thread only.
    bool Submit(const TreeEntry& file, const Folder& to, const std::function<void()>& waiting)
    {
        if (m_pending.to != to && !QueuePending(waiting))
            return false;
        if (m_pending.files.empty()) {
            m_pending.to = to;
            m_pending.firstOrder = m_submitted;
        }
        m_pending.files.push_back(file);
        m_pending.bytes += file.size;
        ++m_submitted;
        if (m_pending.files.size() < kBatchFiles && m_pending.bytes < kBatchBytes)
            return !m_stop.Requested();
        return QueuePending(waiting);
    }

    // Waits until every file is copied (or the copy ended early), then ends the workers.
    void Finish(const std::function<void()>& waiting)
    {
        QueuePending(waiting);
        std::unique_lock<std::mutex> lock(m_mutex);
        while ((!m_queue.empty() || m_running > 0) && !m_stop.Requested())
            WaitAWhile(lock, waiting);
        while (m_running > 0)
            m_progressed.wait(lock);
        lock.unlock();
        Close();
    }

    // Ends the copy early: queued files are dropped, running ones end after their block.
    void Stop() { m_stop.Request(); }

    // The files that were gone when their worker opened them, and those that kept changing
    // while they were read, in walk order; read once the workers have ended (Finish).
    std::vector<ToldFile> Told()
    {
        std::sort(m_told.begin(), m_told.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ToldFile> files;
        for (auto& [order, file] : m_told)
            files.push_back(std::move(file));
        return files;
    }

    bool Failed() const { return m_failed; }
    // The first file that failed and why; read once the workers have ended (Finish).
    const ErrorRecord& Failure() const { return m_failure; }
    bool Stopped() const { return m_stop.Requested(); }
    quint64 Bytes() const { return m_bytes; }
    quint64 Files() const { return m_files; }
    quint64 KeptBytes() const { return m_keptBytes; }
    quint64 KeptFiles() const { return m_keptFiles; }

private:
    // Hands the files gathered so far to the workers, once there is room.
    bool QueuePending(const std::function<void()>& waiting)
    {
        if (m_pending.files.empty())
            return !m_stop.Requested();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_queue.size() >= m_capacity && !m_stop.Requested())
            WaitAWhile(lock, waiting);
        if (m_stop.Requested())
            return false;
        m_queue.push_back(std::move(m_pending));
        m_pending = FileBatch();
        // One worker is enough for one batch; waking them all costs a system call each.
        m_workReady.notify_one();
        return true;
    }

    void WaitAWhile(std::unique_lock<std::mutex>& lock, const std::function<void()>& waiting)
    {
        m_progressed.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        waiting();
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

    // The first queued batch whose folder no worker is copying into, or else the first one.
    std::deque<FileBatch>::iterator NextBatch()
    {
        const auto busy = [this](const FolderHandle* folder) {
            return std::any_of(m_copyingInto.begin(), m_copyingInto.end(),
                               [folder](const FolderHandle* into) { return into == folder; });
        };
        for (auto batch = m_queue.begin(); batch != m_queue.end(); ++batch) {
            if (!busy(batch->to.get()))
                return batch;
        }
        return m_queue.begin();
    }

    // `copyingInto` names the folder of the batch this worker copies while it does.
    void Work(const FolderHandle*& copyingInto)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_workReady.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const bool wasFull = m_queue.size() >= m_capacity;
            const auto next = NextBatch();
            FileBatch batch = std::move(*next);
            m_queue.erase(next);
            copyingInto = batch.to.get();
            ++m_running;
            lock.unlock();
            // The walking thread waits only for room in a full queue or for the end.
            if (wasFull)
                m_progressed.notify_one();

            for (size_t i = 0; i < batch.files.size() && !m_stop.Requested(); ++i)
                Copy(batch.files[i], batch.to, batch.firstOrder + i);
            m_writeBack.Written(batch.files.size(), batch.bytes);
            // Its texts are freed and its folders closed before the lock is taken again.
            batch = FileBatch();

            lock.lock();
            copyingInto = nullptr;
            --m_running;
            if (m_running == 0 && (m_queue.empty() || m_stop.Requested()))
                m_progressed.notify_one();
        }
    }

    void Copy(const TreeEntry& file, const Folder& to, quint64 order)
    {
        if (KeptFromEarlier(m_rules, file, to->Get())) {
            m_bytes += file.size;
            ++m_files;
            m_keptBytes += file.size;
            ++m_keptFiles;
            return;
        }
        int error = 0;
        quint64 counted = 0;
        const posix_tree::FileCopy result = posix_tree::CopyFileAt(
            file.folder->Get(), file.name.constData(), file.throughLink, file.identity, to->Get(),
            file.name.constData(), m_stop,
            [this, &counted](quint64 copied) {
                m_bytes += copied - counted;
                counted = copied;
            },
            &error, m_rules.digests);
        if (Taken(result))
            ++m_files;
        if (result == posix_tree::FileCopy::Copied)
            RecordCopied(m_rules, file, to->Get());
        if (result == posix_tree::FileCopy::Copied || result == posix_tree::FileCopy::Stopped)
            return;

        const std::lock_guard<std::mutex> lock(m_mutex);
        const TreeEntry leftOut = LeftOutEntry(file, LeftOutReason::Unreadable, error);
        if (result == posix_tree::FileCopy::SourceUnreadable && IsVanished(leftOut)) {
            m_told.emplace_back(order, ToldFile{leftOut, false});
        } else if (result == posix_tree::FileCopy::Replaced) {
            m_told.emplace_back(order, ToldFile{LeftOutEntry(file, LeftOutReason::Replaced), false});
        } else if (result == posix_tree::FileCopy::Changed) {
            m_told.emplace_back(order, ToldFile{file, true});
        } else if (!m_failed) {
            // Only the first failure is kept: the later ones are often its echo.
            m_failure = CopyFailure(result, m_source, m_destination, file.relativePath, error);
            m_failed = true;
            m_stop.Request();
        }
    }

    const size_t m_capacity;
    const TreeCopyRules& m_rules;
    const QString m_source;
    const QString m_destination;
    FileBatch m_pending;       // files not yet queued; the walking thread's own
    quint64 m_submitted = 0;   // the walking thread's own
    std::mutex m_mutex;
    std::condition_variable m_workReady;   // workers wait here for a batch
    std::condition_variable m_progressed;  // the walking thread waits here for room or the end
    std::deque<FileBatch> m_queue;
    std::vector<std::pair<quint64, ToldFile>> m_told;  // with their order; guarded by m_mutex
    int m_running = 0;
    bool m_closing = false;
    // Says stop when the caller's token does, or once a file failed.
    CStopToken m_stop;
    std::atomic<bool> m_failed{false};
    ErrorRecord m_failure;  // guarded by m_mutex
    std::atomic<quint64> m_bytes{0};
    std::atomic<quint64> m_files{0};
    std::atomic<quint64> m_keptBytes{0};
    std::atomic<quint64> m_keptFiles{0};
    // Per worker, the folder of the batch it copies; guarded by m_mutex.
    std::vector<const FolderHandle*> m_copyingInto;
    CWriteBackBatches m_writeBack;
    std::vector<std::thread> m_threads;
};
#endif

class CopyVisitor : public ITreeVisitor {
public:
    CopyVisitor(const TreeCopyRules& rules, const CStopToken& stop, const QString& source,
                const NativePath& destination)
        : m_rules(rules), m_stop(stop), m_source(source), m_destination(destination)
    {
    }

#ifdef Q_OS_WIN
    bool Start()
    {
        m_destinations.push_back(m_destination.Fs());
        return true;
    }
#else
    bool Start()
    {
        const int fd = ::open(m_destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_failure = ErrnoRecord(QStringLiteral("cannot open"), m_destination.Text(), errno);
            return false;
        }
        m_destinations.Push(std::make_shared<const FolderHandle>(fd));
        if (m_rules.workers > 1 && !m_rules.leaveOutUnreadable) {
            m_pool = std::make_unique<CopyPool>(m_rules, m_stop, m_source, m_destination.Text());
            // No worker could start: the walking thread copies every file itself.
            if (m_pool->Workers() == 0)
                m_pool.reset();
        }
        return true;
    }
#endif

    // The first failure of the copy; unset when it did not fail.
    const ErrorRecord& Failure() const { return m_failure; }

    TreeCopyEnd Finish(WalkEnd walked, TreeCopyTotals* copied)
    {
#ifndef Q_OS_WIN
        if (m_pool) {
            if (m_end != TreeCopyEnd::Copied)
                m_pool->Stop();
            m_pool->Finish([this] { Report(); });
            // A worker's failure may have come first; the walk's own is kept when both failed.
            if (m_pool->Failed() && !m_failure.IsSet())
                m_failure = m_pool->Failure();
            if (m_pool->Failed())
                m_end = TreeCopyEnd::Failed;
            else if (m_pool->Stopped() && m_end == TreeCopyEnd::Copied)
                m_end = TreeCopyEnd::Stopped;
            m_bytes = m_pool->Bytes();
            m_files = m_pool->Files();
            m_keptBytes = m_pool->KeptBytes();
            m_keptFiles = m_pool->KeptFiles();
            for (const ToldFile& told : m_pool->Told())
                Tell(told.changed ? m_rules.changed : m_rules.leftOut, told.file);
            m_pool.reset();
        }
#endif
        if (copied)
            *copied = {m_files + m_listedFiles, m_bytes + m_listedBytes, m_keptFiles, m_keptBytes};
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
        // A tree of many empty folders is long work too.
        if (m_stop.Requested())
            return Stopped();
        Top(folder);
        if (m_rules.keep && !m_rules.keep(folder))
            return WalkStep::Skip;
        if (m_rules.listed && !m_rules.listed(folder))
            return Fail(NotListed(folder));
        if (!Writing() || (m_rules.copyContent && !m_rules.copyContent(folder))) {
            NotWritten();
            return WalkStep::Go;
        }
        const ErrorRecord notMade = MakeFolder(folder);
        return notMade.IsSet() ? Fail(notMade) : WalkStep::Go;
    }

    WalkStep LeaveFolder(const TreeEntry& folder) override
    {
        return LeaveDestination(folder);
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        Top(file);
        if (m_rules.keep && !m_rules.keep(file))
            return WalkStep::Go;
        if (m_rules.listed && !m_rules.listed(file))
            return Fail(NotListed(file));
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
        if (entry.reason == LeftOutReason::Unreadable && !m_rules.leaveOutUnreadable
            && !IsVanished(entry))
            return Fail(Unreadable(entry, entry.error));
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
        return m_destinations.Last() != nullptr;
#endif
    }

    static void Tell(const std::function<void(const TreeEntry&)>& listener, const TreeEntry& entry)
    {
        if (listener)
            listener(entry);
    }

    void Top(const TreeEntry& entry)
    {
        // A folder whose content cannot be read comes back as left out: it counts once.
        if (entry.depth != 1 || !m_rules.topEntry || entry.relativePath == m_lastTop)
            return;
        m_lastTop = entry.relativePath;
        m_rules.topEntry(entry);
    }

    WalkStep Fail(const ErrorRecord& failure)
    {
        m_failure = failure;
        m_end = TreeCopyEnd::Failed;
        return WalkStep::Stop;
    }

    ErrorRecord Unreadable(const TreeEntry& entry, int error) const
    {
        return ErrnoRecord(QStringLiteral("cannot read"), TreeEntryPath(m_source, entry),
                           error ? error : EIO);
    }

    ErrorRecord NotListed(const TreeEntry& entry) const
    {
        return ErrorRecord{QStringLiteral("cannot list"), TreeEntryPath(m_source, entry),
                           QStringLiteral("the list of the package's entries could not be written")};
    }

    void Report()
    {
        if (!m_rules.progress)
            return;
#ifndef Q_OS_WIN
        if (m_pool) {
            m_rules.progress(m_pool->Bytes() + m_listedBytes);
            return;
        }
#endif
        m_rules.progress(m_bytes + m_listedBytes);
    }

    WalkStep Stopped()
    {
        m_end = TreeCopyEnd::Stopped;
        return WalkStep::Stop;
    }

    // Reports, then asks whether the copy goes on.
    WalkStep Reported()
    {
        Report();
        return m_stop.Requested() ? Stopped() : WalkStep::Go;
    }

#ifdef Q_OS_WIN
    // Below a folder that is not made nothing is written.
    void NotWritten() { m_destinations.push_back({}); }

    WalkStep LeaveDestination(const TreeEntry&)
    {
        m_destinations.pop_back();
        return WalkStep::Go;
    }

    // Makes the folder in the destination and enters it; an unset record when it was made.
    ErrorRecord MakeFolder(const TreeEntry& folder)
    {
        const std::filesystem::path path = m_destinations.back() / folder.path.filename();
        const QString where = TreeEntryPath(m_destination.Text(), folder);
        std::error_code error;
        std::filesystem::create_directory(path, error);
        if (error)
            return ErrorCodeRecord(QStringLiteral("cannot create"), where, error);
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))
            || !std::filesystem::is_directory(path, error))
            return ErrorRecord{QStringLiteral("cannot create"), where,
                               QStringLiteral("something else is in its place")};
        m_destinations.push_back(path);
        return ErrorRecord();
    }

    WalkStep CopyFile(const TreeEntry& file)
    {
        const std::filesystem::path target = m_destinations.back() / file.path.filename();
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
            std::filesystem::remove(target, error);
        // The system's copy keeps the modification time.
        bool changed = false;
        if (!CopyWhileSteady(file.path, target, changed, error)) {
            const TreeEntry leftOut = LeftOutEntry(file, LeftOutReason::Unreadable, error.value());
            if (!m_rules.leaveOutUnreadable && !IsVanished(leftOut))
                return Fail(ErrorCodeRecord(QStringLiteral("cannot copy"),
                                            TreeEntryPath(m_source, file), error));
            if (m_rules.leftOut)
                m_rules.leftOut(leftOut);
            return Reported();
        }
        m_bytes += file.size;
        ++m_files;
        if (changed)
            Tell(m_rules.changed, file);
        return Reported();
    }

    std::vector<std::filesystem::path> m_destinations;
#else
    // Below a folder that is not made nothing is written.
    void NotWritten() { m_destinations.PushAbsent(); }

    // Goes back up to the destination folder above `folder`'s. When it was let go meanwhile and
    // cannot be found again (another program moved it), the copy fails: nothing more can be
    // written where it belongs.
    WalkStep LeaveDestination(const TreeEntry& folder)
    {
        if (m_destinations.Pop())
            return WalkStep::Go;
        TreeEntry above;
        above.relativePath = folder.relativePath.left(folder.relativePath.lastIndexOf('/'));
        return Fail(ErrnoRecord(QStringLiteral("cannot write"),
                                TreeEntryPath(m_destination.Text(), above), errno));
    }

    // Makes the folder in the destination and enters it; an unset record when it was made.
    ErrorRecord MakeFolder(const TreeEntry& folder)
    {
        const int parent = m_destinations.Last()->Get();
        const char* name = folder.name.constData();
        const auto failed = [this, &folder] {
            return ErrnoRecord(QStringLiteral("cannot create"), TreeEntryPath(m_destination.Text(), folder), errno);
        };
        // Not the source's permission bits: a read-only source folder must still be filled.
        if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
            return failed();
        // A file or a link in the folder's place fails the copy: nothing is written through it.
        const int fd = posix_tree::OpenFolderAt(parent, name);
        if (fd < 0)
            return failed();
        m_destinations.Push(std::make_shared<const FolderHandle>(fd), folder.name.toStdString());
        return ErrorRecord();
    }

    WalkStep CopyFile(const TreeEntry& file)
    {
        if (m_pool) {
            if (!m_pool->Submit(file, m_destinations.Last(), [this] { Report(); })) {
                // The pool's failure is taken when it finishes.
                if (m_pool->Failed()) {
                    m_end = TreeCopyEnd::Failed;
                    return WalkStep::Stop;
                }
                return Stopped();
            }
            return Reported();
        }

        if (KeptFromEarlier(m_rules, file, m_destinations.Last()->Get())) {
            m_bytes += file.size;
            ++m_files;
            m_keptBytes += file.size;
            ++m_keptFiles;
            return Reported();
        }
        const quint64 before = m_bytes;
        int error = 0;
        const posix_tree::FileCopy result = posix_tree::CopyFileAt(
            file.folder->Get(), file.name.constData(), file.throughLink, file.identity,
            m_destinations.Last()->Get(), file.name.constData(), m_stop,
            [this, before](quint64 copied) {
                m_bytes = before + copied;
                Report();
            },
            &error, m_rules.digests);
        switch (result) {
        case posix_tree::FileCopy::Copied:
            ++m_files;
            RecordCopied(m_rules, file, m_destinations.Last()->Get());
            break;
        case posix_tree::FileCopy::Changed:
            ++m_files;
            Tell(m_rules.changed, file);
            break;
        case posix_tree::FileCopy::Stopped:
            return Stopped();
        case posix_tree::FileCopy::Replaced:
            m_bytes = before;
            Tell(m_rules.leftOut, LeftOutEntry(file, LeftOutReason::Replaced));
            break;
        case posix_tree::FileCopy::Failed:
            return Fail(CopyFailure(result, m_source, m_destination.Text(), file.relativePath, error));
        case posix_tree::FileCopy::SourceUnreadable: {
            const TreeEntry leftOut = LeftOutEntry(file, LeftOutReason::Unreadable, error);
            if (!m_rules.leaveOutUnreadable && !IsVanished(leftOut))
                return Fail(CopyFailure(result, m_source, m_destination.Text(), file.relativePath, error));
            m_bytes = before;
            if (m_rules.leftOut)
                m_rules.leftOut(leftOut);
            break;
        }
        }
        return Reported();
    }

    posix_tree::FolderTrail m_destinations;
    std::unique_ptr<CopyPool> m_pool;
#endif

    const TreeCopyRules& m_rules;
    const CStopToken& m_stop;
    const QString m_source;
    const NativePath m_destination;
    ErrorRecord m_failure;
    TreeCopyEnd m_end = TreeCopyEnd::Copied;
    quint64 m_bytes = 0;
    quint64 m_files = 0;
    // Files linked from the earlier package (counted in the two above too).
    quint64 m_keptBytes = 0;
    quint64 m_keptFiles = 0;
    // Files only listed, not copied.
    quint64 m_listedBytes = 0;
    quint64 m_listedFiles = 0;
    QByteArray m_lastTop;
};

} // namespace

namespace {

// The copy of `source` into `destination` with the entries that `walk` reports to the copy.
TreeCopyEnd Copy(const NativePath& source, const NativePath& destination,
                 const TreeCopyRules& rules, const CStopToken& stop, TreeCopyTotals* copied,
                 ErrorRecord* failure, const std::function<WalkEnd(ITreeVisitor&)>& walk)
{
    CopyVisitor visitor(rules, stop, source.Text(), destination);
    TreeCopyEnd end = TreeCopyEnd::Failed;
    if (visitor.Start())
        end = visitor.Finish(walk(visitor), copied);
    if (failure && end == TreeCopyEnd::Failed)
        *failure = visitor.Failure();
    return end;
}

} // namespace

TreeCopyEnd CopyTree(const NativePath& source, const NativePath& destination,
                     const TreeCopyRules& rules, const CStopToken& stop, TreeCopyTotals* copied,
                     ErrorRecord* failure)
{
    return Copy(source, destination, rules, stop, copied, failure, [&](ITreeVisitor& visitor) {
        WalkOptions options;
        options.destination = destination.Text();
        options.sortByName = rules.sortByName;
        return WalkTree(source, visitor, options);
    });
}

TreeCopyEnd CopyRecordedTree(CWalkRecord& record, const NativePath& source,
                             const NativePath& destination, const TreeCopyRules& rules,
                             const CStopToken& stop, TreeCopyTotals* copied, ErrorRecord* failure)
{
    return Copy(source, destination, rules, stop, copied, failure, [&](ITreeVisitor& visitor) {
        CWalkRecord::Listener listener;
        listener.noted = rules.noted;
        listener.passedTop = rules.topEntry;
        return record.Replay(source, visitor, listener);
    });
}
