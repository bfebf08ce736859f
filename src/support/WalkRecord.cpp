/*
 * Packs walk events into a flat run of byte records and later plays them back to a visitor. Names
 * are stored without depth or path: Replay rebuilds both from a stack of the folders it is in, so
 * the records make sense only in the order they were appended, with enter and leave records
 * paired. On POSIX a trail of open folders moves in step with that stack. The field widths written
 * by the appending methods and the offsets read by Replay must be changed together.
 */
#include "support/WalkRecord.h"

#include <vector>

#ifdef Q_OS_WIN
#include <system_error>
#else
#include "support/PosixFileTree.h"

#include <cerrno>
#include <fcntl.h>
#endif

namespace {

// A record: its kind, flags and name (length first), then what the kind needs, little-endian.
// Leaving a folder is the kind alone; a note is its length and its UTF-8 text.
constexpr char kEnter = 'E';
constexpr char kLeave = 'L';
constexpr char kFile = 'F';
constexpr char kLeftOut = 'O';
constexpr char kNote = 'N';
constexpr char kPassed = 'P';

// Bits of the flags byte, combined with |, so a new flag needs a bit of its own.
constexpr quint8 kLinkFlag = 1;
constexpr quint8 kIdentityFlag = 2;
constexpr quint8 kOwnFolderFlag = 4;  // a left-out entry that is the current folder itself

// Seconds, nanoseconds and mode: 16 bytes.
constexpr int kTimesSize = 8 + 4 + 4;
// Size, device, node and times: 8 + 8 + 8 + 16 = 40 bytes. This is the longest tail, so Replay
// sizes its buffer by it.
constexpr int kFileTailSize = 8 + 8 + 8 + kTimesSize;
constexpr int kLeftOutTailSize = 1 + 4;

// Signed times pass through unsigned numbers of the same width, so a time before the epoch
// survives: -1 second is stored as eight 0xFF bytes and TakeTimes casts it back to -1.
void PutTimes(QByteArray& out, const TreeEntry& entry)
{
    PutNumber(out, quint64(entry.modifiedSeconds), 8);
    PutNumber(out, quint32(entry.modifiedNanoseconds), 4);
    PutNumber(out, entry.mode, 4);
}

// Reads the fields at the offsets where PutTimes left them: 0, 8 and 12. The caller must have
// kTimesSize bytes at `in`.
void TakeTimes(const char* in, TreeEntry& entry)
{
    entry.modifiedSeconds = qint64(TakeNumber(in, 8));
    entry.modifiedNanoseconds = qint32(TakeNumber(in + 8, 4));
    entry.mode = quint32(TakeNumber(in + 12, 4));
}

} // namespace

// Builds the whole record before appending it, so a refused name leaves nothing half written. The
// name's length has two bytes, hence the limit of 65535. A file named "a.c" takes 1 + 1 + 2 + 3 +
// 40 = 47 bytes.
bool CWalkRecord::Put(char kind, const TreeEntry& entry, quint8 flags, const QByteArray& tail)
{
    if (entry.name.size() > 0xFFFF)
        return false;
    QByteArray record;
    record.reserve(1 + 1 + 2 + entry.name.size() + tail.size());
    record.append(kind);
    record.append(char(flags));
    PutNumber(record, quint64(entry.name.size()), 2);
    record.append(entry.name);
    record.append(tail);
    return m_records.Append(record);
}

bool CWalkRecord::EnterFolder(const TreeEntry& folder)
{
    QByteArray tail;
    PutTimes(tail, folder);
    if (!Put(kEnter, folder, folder.throughLink ? kLinkFlag : 0, tail))
        return false;
    // Counted only once the record is stored, as a folder that failed to be recorded has no
    // content to follow.
    ++m_depth;
    return true;
}

bool CWalkRecord::LeaveFolder()
{
    --m_depth;
    return m_records.Append(QByteArray(1, kLeave));
}

bool CWalkRecord::File(const TreeEntry& file)
{
    QByteArray tail;
    PutNumber(tail, file.size, 8);
    PutNumber(tail, file.identity.device, 8);
    PutNumber(tail, file.identity.node, 8);
    PutTimes(tail, file);
    // Device and node are written even when the identity is not known, which keeps the tail at one
    // fixed size; the flag says whether they mean anything.
    const quint8 flags =
        quint8((file.throughLink ? kLinkFlag : 0) | (file.identity.known ? kIdentityFlag : 0));
    if (!Put(kFile, file, flags, tail))
        return false;
    ++m_files;
    m_bytes += file.size;
    return true;
}

bool CWalkRecord::LeftOut(const TreeEntry& entry)
{
    QByteArray tail;
    PutNumber(tail, quint64(entry.reason), 1);
    PutNumber(tail, quint32(entry.error), 4);
    // The folder the walk is in comes back as left out when its content cannot be read: it
    // is that folder again, not an entry of it.
    if (entry.depth == m_depth) {
        TreeEntry own;
        return Put(kLeftOut, own, kOwnFolderFlag, tail);
    }
    return Put(kLeftOut, entry, entry.throughLink ? kLinkFlag : 0, tail);
}

bool CWalkRecord::Note(const QString& line)
{
    const QByteArray text = line.toUtf8();
    QByteArray record(1, kNote);
    // The length counts UTF-8 bytes, not characters, since Replay reads that many bytes before it
    // decodes them.
    PutNumber(record, quint64(text.size()), 4);
    record.append(text);
    return m_records.Append(record);
}

// Keeps the name alone. A replay hands it back with its depth and path, but with default kind and
// size and throughLink false.
bool CWalkRecord::PassedTop(const TreeEntry& entry)
{
    return Put(kPassed, entry, 0, QByteArray());
}

WalkEnd CWalkRecord::Replay(const NativePath& root, ITreeVisitor& visitor, const Listener& listener)
{
    // The rewind and the check of the root come before the first report, so a visitor hears
    // nothing when either fails.
    if (!m_records.Rewind())
        return WalkEnd::RootUnreadable;
#ifdef Q_OS_WIN
    std::error_code error;
    if (!std::filesystem::is_directory(root.Fs(), error))
        return WalkEnd::RootUnreadable;
#else
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return WalkEnd::RootUnreadable;
    posix_tree::FolderTrail trail;
    trail.Push(std::make_shared<const FolderHandle>(rootFd));
#endif
    visitor.RootListed(m_rootCount);
    // The folders the replay is in, from the walked one down.
    std::vector<TreeEntry> folders(1);
    folders.back().kind = TreeEntry::Kind::Folder;
    folders.back().depth = 0;
    // Inside a folder that was not entered this time: the depth of records still to pass over.
    int passing = 0;
    const auto stopped = [](WalkStep step) { return step == WalkStep::Stop; };

    while (!m_records.AtEnd()) {
        char head[2];
        // Only the kind is read first, because a leave record ends there and a note goes on with a
        // length instead of flags and a name.
        if (!m_records.Read(head, 1))
            return WalkEnd::RootUnreadable;
        const char kind = head[0];
        if (kind == kLeave) {
            if (passing > 0) {
                --passing;
                continue;
            }
            // Copied, since the pop destroys the stack's own entry before the visitor is told.
            const TreeEntry done = folders.back();
            folders.pop_back();
#ifdef Q_OS_WIN
            const bool reached = true;
            const int lost = 0;
#else
            const bool reached = trail.Pop();
            // Taken at once, before the visitor's calls can change errno; it is used only when the
            // pop failed.
            const int lost = errno;
#endif
            if (stopped(visitor.LeaveFolder(done)))
                return WalkEnd::Stopped;
            // The folder above was moved or removed since: the rest of it is out of reach (its
            // entries find no open folder below).
            if (!reached
                && stopped(visitor.LeftOut(
                    LeftOutEntry(folders.back(), LeftOutReason::Unreadable, lost))))
                return WalkEnd::Stopped;
            continue;
        }
        if (kind == kNote) {
            char length[4];
            if (!m_records.Read(length, 4))
                return WalkEnd::RootUnreadable;
            QByteArray text(int(TakeNumber(length, 4)), Qt::Uninitialized);
            if (!m_records.Read(text.data(), text.size()))
                return WalkEnd::RootUnreadable;
            if (passing == 0 && listener.noted)
                listener.noted(QString::fromUtf8(text));
            continue;
        }

        char nameLength[2];
        if (!m_records.Read(head + 1, 1) || !m_records.Read(nameLength, 2))
            return WalkEnd::RootUnreadable;
        const quint8 flags = quint8(head[1]);
        TreeEntry entry;
        entry.name = QByteArray(int(TakeNumber(nameLength, 2)), Qt::Uninitialized);
        char tail[kFileTailSize];
        // Must match what the appending methods wrote for each kind, or the next record would be
        // read from the wrong place. A passed entry has no tail.
        const int tailSize = kind == kFile      ? kFileTailSize
                             : kind == kEnter   ? kTimesSize
                             : kind == kLeftOut ? kLeftOutTailSize
                                                : 0;
        if (!m_records.Read(entry.name.data(), entry.name.size())
            || !m_records.Read(tail, tailSize))
            return WalkEnd::RootUnreadable;
        if (kind == kEnter && passing > 0) {
            ++passing;
            continue;
        }
        // Checked only after name and tail were read, so that a passed-over record is still
        // consumed in full.
        if (passing > 0)
            continue;

        const TreeEntry& above = folders.back();
        if (kind == kLeftOut && (flags & kOwnFolderFlag)) {
            entry = above;
        } else {
            entry.depth = above.depth + 1;
            entry.relativePath =
                above.depth == 0 ? entry.name : above.relativePath + '/' + entry.name;
            entry.throughLink = flags & kLinkFlag;
        }
#ifdef Q_OS_WIN
        entry.path = ToFsPath(TreeEntryPath(root.Text(), entry));
#else
        entry.folder = trail.Last();
        // Below a folder that was lost on the way back up nothing can be opened: that folder
        // was told as left out.
        if (!entry.folder) {
            // Counting the folder here lets its leave record be swallowed too, instead of popping
            // a folder that is still on the stack.
            if (kind == kEnter)
                ++passing;
            continue;
        }
#endif
        if (kind == kPassed) {
            if (listener.passedTop)
                listener.passedTop(entry);
            continue;
        }
        if (kind == kLeftOut) {
            entry = LeftOutEntry(entry, LeftOutReason(TakeNumber(tail, 1)),
                                 int(TakeNumber(tail + 1, 4)));
            if (stopped(visitor.LeftOut(entry)))
                return WalkEnd::Stopped;
            continue;
        }
        if (kind == kFile) {
            entry.kind = TreeEntry::Kind::File;
            entry.size = TakeNumber(tail, 8);
            entry.identity = {TakeNumber(tail + 8, 8), TakeNumber(tail + 16, 8),
                              bool(flags & kIdentityFlag)};
            TakeTimes(tail + 24, entry);
            if (stopped(visitor.VisitFile(entry)))
                return WalkEnd::Stopped;
            continue;
        }
        if (kind != kEnter)
            return WalkEnd::RootUnreadable;

        entry.kind = TreeEntry::Kind::Folder;
        TakeTimes(tail, entry);
#ifdef Q_OS_WIN
        // A look that fails leaves the folder out as unreadable with the system's error; one that
        // succeeds but finds no folder leaves it out as replaced.
        std::error_code looked;
        const bool folder = std::filesystem::is_directory(entry.path, looked);
        if (!folder) {
            const TreeEntry gone = looked ? LeftOutEntry(entry, LeftOutReason::Unreadable, looked.value())
                                          : LeftOutEntry(entry, LeftOutReason::Replaced);
            ++passing;
            if (stopped(visitor.LeftOut(gone)))
                return WalkEnd::Stopped;
            continue;
        }
        const WalkStep step = visitor.EnterFolder(entry);
        if (step != WalkStep::Go) {
            if (step == WalkStep::Stop)
                return WalkEnd::Stopped;
            ++passing;
            continue;
        }
#else
        // A link followed only where the walk followed one; what now stands in a folder's
        // place that is no folder (or a link where none was) is not the folder the walk saw.
        const int parent = entry.folder->Get();
        // Opened before EnterFolder is called, so a folder that cannot be opened is reported
        // through LeftOut alone and gets no EnterFolder or LeaveFolder.
        const int fd = entry.throughLink
                           ? ::openat(parent, entry.name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : posix_tree::OpenFolderAt(parent, entry.name.constData());
        if (fd < 0) {
            const int error = errno;
            const bool replaced = error == ENOTDIR || error == ELOOP;
            const TreeEntry gone = replaced ? LeftOutEntry(entry, LeftOutReason::Replaced)
                                            : LeftOutEntry(entry, LeftOutReason::Unreadable, error);
            ++passing;
            if (stopped(visitor.LeftOut(gone)))
                return WalkEnd::Stopped;
            continue;
        }
        auto handle = std::make_shared<const FolderHandle>(fd);
        const WalkStep step = visitor.EnterFolder(entry);
        // A skipped folder goes onto neither the trail nor the stack; its records are passed over
        // and no LeaveFolder follows.
        if (step != WalkStep::Go) {
            if (step == WalkStep::Stop)
                return WalkEnd::Stopped;
            ++passing;
            continue;
        }
        // Needs the entry's name, so it must come before the entry is moved onto the stack. From
        // here on trail.Last() is this folder, which the entries that follow are opened from.
        trail.Push(std::move(handle), entry.name.toStdString(), entry.throughLink);
        // The stacked entry would otherwise keep the parent's handle shared for as long as the
        // replay is inside this folder.
        entry.folder.reset();
#endif
        folders.push_back(std::move(entry));
    }
    // Running out of records is not proof of a full replay: a failed read still turns the result
    // into RootUnreadable, even though the visitor has already been told of entries.
    return m_records.ReadFailed() ? WalkEnd::RootUnreadable : WalkEnd::Walked;
}
