#include "support/FolderMeasure.h"

#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/TreeWalk.h"
#include "support/WalkRecord.h"
#include "support/WorkerThread.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Sizes and counts as MeasureFolder reports them, from the walk.
// Measures what a walk finds. `result` follows the walk: an entry measured well makes it
// true, an entry that cannot be read false, so at the end it tells of the last one.
class MeasureVisitor : public ITreeVisitor {
public:
    MeasureVisitor(bool recurse, const std::function<bool()>& fileMeasured)
        : m_recurse(recurse), m_fileMeasured(fileMeasured)
    {
    }

    WalkStep EnterFolder(const TreeEntry&) override
    {
        if (!m_recurse)
            return WalkStep::Skip;
        ++folders;
        // A folder with nothing to measure measures well; its last entry decides otherwise.
        result = true;
        return WalkStep::Go;
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        size += file.size;
        ++files;
        result = true;
        if (m_fileMeasured && !m_fileMeasured()) {
            stopped = true;
            return WalkStep::Stop;
        }
        return WalkStep::Go;
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        // What the copy leaves out on purpose counts nothing; what cannot be read fails.
        if (entry.reason == LeftOutReason::Unreadable)
            result = false;
        return WalkStep::Go;
    }

    quint64 size = 0;
    int folders = 0;
    int files = 0;
    bool result = true;
    bool stopped = false;

protected:
    const bool m_recurse;

private:
    const std::function<bool()>& m_fileMeasured;
};

// The measure of the walked folder itself, which leaves its own sub-folders (not those reached
// through a link, whose walk must know the folders above the link) to be measured apart, in
// parallel: they are most of a data set, one per site. Each keeps its place in the walk
// order, so that the result still tells of the entry measured last.
class TopLevelMeasure : public MeasureVisitor {
public:
    // A stretch of the walk order: a sub-folder measured apart, or entries measured here
    // with the result of the last of them.
    struct Part {
        int subFolder = -1;
        bool result = true;
    };

    TopLevelMeasure(const QString& root, const std::function<bool()>& fileMeasured)
        : MeasureVisitor(true, fileMeasured), m_root(root)
    {
    }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        if (folder.depth == 1 && !folder.throughLink) {
            ++folders;
            order.push_back({int(subFolders.size()), true});
            subFolders.append(TreeEntryPath(m_root, folder));
            return WalkStep::Skip;
        }
        Decided(true);
        return MeasureVisitor::EnterFolder(folder);
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        Decided(true);
        return MeasureVisitor::VisitFile(file);
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        if (entry.reason == LeftOutReason::Unreadable)
            Decided(false);
        return MeasureVisitor::LeftOut(entry);
    }

    std::vector<Part> order;
    QStringList subFolders;

private:
    void Decided(bool value)
    {
        if (order.empty() || order.back().subFolder >= 0)
            order.push_back({-1, value});
        else
            order.back().result = value;
    }

    const QString m_root;
};

// Helpers of a measure besides the calling thread: one per further core the process may run
// on, at most three.
size_t MeasureHelperCount()
{
    return size_t(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
}

bool MeasureInParallel(const QString& path, quint64* size, int* subFolderCount, int* fileCount,
                       const CStopToken& stopToken, const ProgressReport& progress)
{
    std::atomic<quint64> filesMeasured{0};
    std::atomic<bool> stop{false};
    const std::thread::id caller = std::this_thread::get_id();
    // Only the calling thread reports: the progress report is the caller's.
    const std::function<bool()> fileMeasured = [&]() {
        const quint64 done = ++filesMeasured;
        if (progress && std::this_thread::get_id() == caller)
            progress(done);
        if (stopToken.Requested())
            stop = true;
        return !stop;
    };

    TopLevelMeasure top(path, fileMeasured);
    if (WalkTree(path, top) == WalkEnd::RootUnreadable)
        return false;

    std::vector<std::unique_ptr<MeasureVisitor>> parts;
    for (int i = 0; i < top.subFolders.size(); ++i)
        parts.push_back(std::make_unique<MeasureVisitor>(true, fileMeasured));
    std::vector<WalkEnd> ends(parts.size(), WalkEnd::Walked);
    std::atomic<size_t> next{0};
    const auto measureParts = [&]() {
        for (size_t i = next++; i < parts.size() && !stop; i = next++)
            ends[i] = WalkTree(top.subFolders.at(int(i)), *parts[i]);
    };
    // Looking names up in different folders goes on side by side in the file system: helpers
    // take parts too, up to one per further core. A helper that cannot be started leaves its
    // share to the others and this thread.
    const size_t helperCount =
        top.stopped || parts.size() < 2 ? 0 : std::min(parts.size() - 1, MeasureHelperCount());
    std::vector<std::thread> helpers;
    std::vector<std::future<void>> helperEnds;
    for (size_t i = 0; i < helperCount; ++i) {
        const auto done = std::make_shared<std::promise<void>>();
        std::future<void> end = done->get_future();
        std::thread helper = StartWorkerThread([&measureParts, done] {
            measureParts();
            done->set_value();
        });
        if (!helper.joinable())
            break;
        helpers.push_back(std::move(helper));
        helperEnds.push_back(std::move(end));
    }
    if (!top.stopped)
        measureParts();
    // The helpers' files are reported here while they still work, and the stop is asked, so
    // that a stop ends them even when their walks find no file for a while.
    for (std::future<void>& end : helperEnds) {
        while (end.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (progress)
                progress(filesMeasured);
            if (stopToken.Requested())
                stop = true;
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    if (!helpers.empty()) {
        if (progress)
            progress(filesMeasured);
        if (stopToken.Requested())
            stop = true;
    }

    quint64 bytes = top.size;
    int folders = top.folders;
    int files = top.files;
    bool result = true;
    for (const TopLevelMeasure::Part& part : top.order) {
        if (part.subFolder < 0) {
            result = part.result;
            continue;
        }
        const MeasureVisitor& measured = *parts[size_t(part.subFolder)];
        bytes += measured.size;
        folders += measured.folders;
        files += measured.files;
        // A sub-folder whose content cannot be read fails, as it would inside the walk.
        result = ends[size_t(part.subFolder)] == WalkEnd::Walked && measured.result;
    }
    *size = bytes;
    if (subFolderCount)
        *subFolderCount = folders;
    if (fileCount)
        *fileCount = files;
    return result && !stop && !top.stopped;
}

// The measure of a run's source, recording the entries the run's decisions take.
class RecordingMeasure : public ITreeVisitor {
public:
    RecordingMeasure(const QString& root, const std::function<EntryDecision(const TreeEntry&)>& decide,
                     CWalkRecord& record, SourceMeasure& measured, QStringList* lines,
                     const CStopToken& stop, const ProgressReport& progress)
        : m_root(root), m_decide(decide), m_record(record), m_measured(measured), m_lines(lines),
          m_stop(stop), m_progress(progress)
    {
    }

    // As MeasureFolder's result: false when the entry measured last could not be read.
    bool result = true;

    void RootListed(int count) override { m_record.RootListed(count); }

    WalkStep EnterFolder(const TreeEntry& folder) override
    {
        if (m_stop.Requested())
            return WalkStep::Stop;
        result = true;
        if (m_droppedAt == 0 && !Decided(folder, [&] { return m_record.EnterFolder(folder); }))
            m_droppedAt = folder.depth;
        return Written();
    }

    WalkStep LeaveFolder(const TreeEntry& folder) override
    {
        if (m_droppedAt == folder.depth)
            m_droppedAt = 0;
        else if (m_droppedAt == 0 && !m_record.LeaveFolder())
            m_measured.recordFailed = true;
        return Written();
    }

    WalkStep VisitFile(const TreeEntry& file) override
    {
        m_measured.bytes += file.size;
        ++m_measured.files;
        result = true;
        if (m_progress)
            m_progress(m_measured.files);
        if (m_droppedAt == 0)
            Decided(file, [&] { return m_record.File(file); });
        return m_stop.Requested() ? WalkStep::Stop : Written();
    }

    WalkStep LeftOut(const TreeEntry& entry) override
    {
        if (entry.reason == LeftOutReason::Unreadable)
            result = false;
        if (m_droppedAt == 0 && Decided(entry, [&] { return m_record.LeftOut(entry); }) && m_lines)
            m_lines->append(LeftOutWarning(TreeEntryPath(m_root, entry), entry));
        return Written();
    }

private:
    // Asks the decision on `entry`, records its notes and, when it is taken, the entry itself
    // (`put`). True when it is taken.
    template <typename Put>
    bool Decided(const TreeEntry& entry, Put put)
    {
        const EntryDecision decision = m_decide(entry);
        for (const QString& note : decision.notes) {
            if (!m_record.Note(note))
                m_measured.recordFailed = true;
        }
        if (m_lines)
            *m_lines += decision.notes;
        if (decision.take ? !put() : entry.depth == 1 && !m_record.PassedTop(entry))
            m_measured.recordFailed = true;
        return decision.take;
    }

    WalkStep Written() const { return m_measured.recordFailed ? WalkStep::Stop : WalkStep::Go; }

    const QString m_root;
    const std::function<EntryDecision(const TreeEntry&)>& m_decide;
    CWalkRecord& m_record;
    SourceMeasure& m_measured;
    QStringList* const m_lines;
    const CStopToken& m_stop;
    const ProgressReport& m_progress;
    int m_droppedAt = 0;  // the depth of the folder not taken that the walk is in; 0: none
};

} // namespace

bool MeasureAndRecord(const NativePath& root, const WalkOptions& options,
                      const std::function<EntryDecision(const TreeEntry&)>& decide,
                      CWalkRecord& record, SourceMeasure& measured, QStringList* lines,
                      const CStopToken& stop, const ProgressReport& progress)
{
    measured = SourceMeasure();
    RecordingMeasure measure(root.Text(), decide, record, measured, lines, stop, progress);
    const WalkEnd walked = WalkTree(root, measure, options);
    return walked == WalkEnd::Walked && measure.result && !measured.recordFailed;
}

bool MeasureFolder(const NativePath& path, bool recurse, bool quickDrive, quint64* size,
                   int* subFolderCount, int* fileCount, const CStopToken& stop,
                   const ProgressReport& progress)
{
    if (!size)
        return false;
    *size = 0;
    if (subFolderCount)
        *subFolderCount = 0;
    if (fileCount)
        *fileCount = 0;

    if (quickDrive && IsFileSystemRoot(path.Text())) {
        quint64 used = 0;
        const bool ok = QueryUsedBytes(path.Text(), used);
        *size = ok ? used : 0;
        return ok;
    }

    if (recurse)
        return MeasureInParallel(path.Text(), size, subFolderCount, fileCount, stop, progress);
    const std::function<bool()> fileMeasured = [&, files = quint64(0)]() mutable {
        if (progress)
            progress(++files);
        return !stop.Requested();
    };
    MeasureVisitor measure(recurse, fileMeasured);
    const WalkEnd walked = WalkTree(path, measure);
    if (walked == WalkEnd::RootUnreadable)
        return false;
    *size = measure.size;
    if (subFolderCount)
        *subFolderCount = measure.folders;
    if (fileCount)
        *fileCount = measure.files;
    return measure.result && !measure.stopped;
}
