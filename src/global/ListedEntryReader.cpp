#include "global/ListedEntryReader.h"

#include "support/ChangingFiles.h"
#include "support/WorkerThread.h"

#include <cerrno>

namespace {

// A file up to this size is read whole ahead of the writer; a larger one is handed over open.
constexpr quint64 kReadAheadFileSize = 1 << 20;
// What the reading thread may hold ahead of the writer.
constexpr quint64 kReadAheadBytes = 2 << 20;
constexpr size_t kReadAheadEntries = 256;

// Reads a small file whole into the entry, and once more when it changed meanwhile (its size
// or time moved, or it ended before or after that size); `entry.changed` when it changed
// again, the content then being what that read found, up to the size the file had when it
// began. False, with the file at its start and its size in the entry, when it grew too large
// to be read ahead: the writer reads it. A file that cannot be read gets its error in the
// entry.
bool ReadAhead(CNativeFile& file, PreparedEntry& entry)
{
    for (int read = 0;; ++read) {
        const FileStamp before = file.Stamp();
        entry.info.size = static_cast<quint64>(qMax<qint64>(before.size, 0));
        if (entry.info.size > kReadAheadFileSize)
            return false;
        // A byte more than the size shows a file that grew.
        entry.content.resize(int(entry.info.size) + 1);
        const qint64 done = file.Read(entry.content.data(), entry.content.size());
        ReportContentRead(entry.name);
        if (before.size < 0 || done < 0) {
            entry.error = EIO;
            return true;
        }
        const bool steady = done == before.size && file.Stamp() == before;
        entry.content.truncate(int(qMin(done, before.size)));
        entry.info.size = static_cast<quint64>(entry.content.size());
        if (steady || read == 1) {
            entry.changed = !steady;
            return true;
        }
        if (!file.Seek(0)) {
            entry.error = EIO;
            return true;
        }
    }
}

} // namespace

CListedEntryReader::CListedEntryReader(const PackageSources& sources)
    : m_sources(sources), m_folders(sources.packageFolder, sources.sourceFolder)
{
}

CListedEntryReader::~CListedEntryReader()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CListedEntryReader::Start()
{
    if (!m_sources.entries->Rewind() || !m_folders.Open())
        return false;
    m_thread = StartWorkerThread([this] { Run(); });
    return true;
}

bool CListedEntryReader::Next(PreparedEntry& entry)
{
    if (!m_thread.joinable())
        return ReadNext(entry);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
    if (m_queue.empty())
        return false;
    entry = std::move(m_queue.front());
    m_queue.pop_front();
    m_heldBytes -= entry.content.size();
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool CListedEntryReader::Failed() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

bool CListedEntryReader::ReadNext(PreparedEntry& entry)
{
    entry = PreparedEntry();
    CPackageEntryList& list = *m_sources.entries;
    if (list.Next(entry.listed)) {
        Prepare(entry);
        return true;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = list.ReadFailed();
    return false;
}

void CListedEntryReader::Run()
{
    CPackageEntryList& list = *m_sources.entries;
    PreparedEntry entry;
    while (list.Next(entry.listed)) {
        Prepare(entry);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] {
            return m_stop || (m_queue.size() < kReadAheadEntries && m_heldBytes < kReadAheadBytes);
        });
        if (m_stop)
            return;
        m_heldBytes += entry.content.size();
        m_queue.push_back(std::move(entry));
        entry = PreparedEntry();
        lock.unlock();
        m_changed.notify_all();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = list.ReadFailed();
    m_done = true;
    m_changed.notify_all();
}

void CListedEntryReader::Prepare(PreparedEntry& entry)
{
    const ListedEntry& listed = entry.listed;
    m_folders.LeaveTo(listed.depth);
    entry.name = listed.relativePath.mid(listed.relativePath.lastIndexOf('/') + 1);
    if (listed.kind == TreeEntry::Kind::Folder) {
        entry.inPackage = m_folders.Enter(listed, entry.name);
        return;
    }
    entry.inPackage = OpenFile(entry, true);
    if (!entry.inPackage)
        OpenFile(entry, false);
}

bool CListedEntryReader::OpenFile(PreparedEntry& entry, bool written)
{
    auto file = std::make_unique<CNativeFile>();
    const bool opened =
        written ? m_folders.OpenWritten(entry.listed, entry.name, *file, entry.info, entry.error,
                                        entry.found)
                : m_folders.OpenListed(entry.listed, entry.name, *file, entry.info, entry.error,
                                       entry.found);
    if (!opened)
        return false;
    entry.whole = entry.info.size <= kReadAheadFileSize && ReadAhead(*file, entry);
    if (!entry.whole)
        entry.file = std::move(file);
    return true;
}
