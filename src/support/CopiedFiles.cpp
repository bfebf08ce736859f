/*
 * Keeps a record of each copied file by its relative path: its source, its mode, the state of the
 * copy and its digest. A later run can load the records with AddFromBytes(), drop those that no
 * longer hold with Restate(), and ask FindUnchanged() whether a source file still matches its
 * copy. Add() takes the lock; the other methods here work on the records without it, so they must
 * not run while files are being added.
 */
#include "support/CopiedFiles.h"

#include <QList>

#include <algorithm>
#include <iterator>

namespace {

// A path, its source, its mode, the package file's state, its digest.
constexpr int kFields = 10;

} // namespace

void CCopiedFiles::Add(const QByteArray& relativePath, const CopiedFile& file)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_files[relativePath] = file;
}

// The pointer leads into `m_files`: it must not be used after Restate() has erased the entry.
const CopiedFile* CCopiedFiles::Find(const QByteArray& relativePath) const
{
    const auto found = m_files.find(relativePath);
    return found == m_files.end() ? nullptr : &found->second;
}

const CopiedFile* CCopiedFiles::FindUnchanged(const TreeEntry& file) const
{
    const CopiedFile* copied = Find(file.relativePath);
    // Seconds and their fraction are joined into the unit of the record: 2 s and 5 ns give
    // 2000000005.
    const qint64 modified = file.modifiedSeconds * 1000000000 + file.modifiedNanoseconds;
    // The source is compared with the size and time of its copy, so a match needs a copy that
    // carries the source's modification time. Only the permission bits count: 0100644 is compared
    // as 0644.
    if (!copied || file.identity != copied->source || file.size != copied->written.size
        || modified != copied->written.modifiedNanoseconds || (file.mode & 0777) != copied->mode)
        return nullptr;
    return copied;
}

void CCopiedFiles::SetDigest(const QByteArray& relativePath, const QByteArray& hexDigest)
{
    const auto found = m_files.find(relativePath);
    if (found != m_files.end())
        found->second.digest = hexDigest;
}

void CCopiedFiles::Restate(const StateAt& stateAt, Scope scope, ChangeTime changeTime)
{
    for (auto file = m_files.begin(); file != m_files.end();) {
        // Entries in subfolders are kept unchecked in this scope.
        if (scope == Scope::TopLevel && file->first.contains('/')) {
            ++file;
            continue;
        }
        WrittenFileState now;
        WrittenFileState& recorded = file->second.written;
        // `now` is looked at only after `stateAt` succeeded; a file that cannot be looked at loses
        // its record.
        const bool same = stateAt(file->first, now) && now.device == recorded.device
                          && now.node == recorded.node && now.size == recorded.size
                          && now.modifiedNanoseconds == recorded.modifiedNanoseconds
                          && (changeTime == ChangeTime::TakeNew
                              || now.changedNanoseconds == recorded.changedNanoseconds);
        if (!same) {
            // erase() returns the next entry, so the loop must not step on as well.
            file = m_files.erase(file);
            continue;
        }
        // This changes the record only with TakeNew; otherwise both times are already equal.
        recorded.changedNanoseconds = now.changedNanoseconds;
        ++file;
    }
}

CCopiedFiles::StateAt SoleFileStatesBelow(const NativePath& folder)
{
    // The folder's bytes are copied into the function, which may therefore outlive `folder`.
    return [root = folder.Bytes()](const QByteArray& relativePath, WrittenFileState& state) {
        return SoleFileStateAt(NativePath::FromNative(root + '/' + relativePath), state);
    };
}

QByteArray CCopiedFiles::Bytes() const
{
    QByteArray bytes;
    for (const auto& [path, file] : m_files) {
        // The order and number of fields must match AddFromBytes() and `kFields`. Percent encoding
        // keeps a tab or line feed in a name from splitting the record: a tab becomes %09. An
        // empty digest still counts as a field.
        const QList<QByteArray> fields = {
            path.toPercentEncoding("/"),
            QByteArray::number(file.source.device),
            QByteArray::number(file.source.node),
            QByteArray::number(file.mode),
            QByteArray::number(file.written.device),
            QByteArray::number(file.written.node),
            QByteArray::number(file.written.size),
            QByteArray::number(file.written.modifiedNanoseconds),
            QByteArray::number(file.written.changedNanoseconds),
            file.digest,
        };
        bytes += fields.join('\t');
        bytes += '\n';
    }
    return bytes;
}

void CCopiedFiles::AddFromBytes(const QByteArray& bytes)
{
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // This also passes over the empty piece after the last line feed.
        if (fields.size() != kFields || fields[0].isEmpty())
            continue;
        // One flag for each number in fields 1 to 8. A damaged number would otherwise be read as
        // 0, so one failure drops the whole line.
        bool read[8] = {};
        CopiedFile file;
        file.source = {fields[1].toULongLong(&read[0]), fields[2].toULongLong(&read[1]), true};
        file.mode = fields[3].toUInt(&read[2]);
        file.written = {fields[4].toULongLong(&read[3]), fields[5].toULongLong(&read[4]),
                        fields[6].toULongLong(&read[5]), fields[7].toLongLong(&read[6]),
                        fields[8].toLongLong(&read[7])};
        file.digest = fields[9];
        if (std::all_of(std::begin(read), std::end(read), [](bool ok) { return ok; }))
            m_files[QByteArray::fromPercentEncoding(fields[0])] = file;
    }
}
