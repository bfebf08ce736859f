/*
 * Finds where paths of a received package lead and reads or hashes the files there. Resolve works
 * on the listing in m_entries alone, so List has to run first: without entries, a path that names
 * something ends Nowhere. KindAt and ReadFile resolve their path and look up the result, while
 * HashFile expects a real path. Files are opened through OpenFile only.
 */
#include "pack/ReceivedFolder.h"

#include "platform/NativeFile.h"
#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"

#include <QList>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// The system's own path lookup gives up after as many links.
constexpr int kMostLinksOnAPath = 40;

// A link's text and a path asked for are split where the system separates names.
QList<QByteArray> PathParts(const QByteArray& path)
{
    // On Windows both separators count, so "a\b/c" gives a, b, c; elsewhere a backslash is part of
    // a name.
    if (NativePathStyle() == PathStyle::Windows)
        return QByteArray(path).replace('\\', '/').split('/');
    return path.split('/');
}

bool IsAbsoluteLinkText(const QByteArray& text)
{
    if (NativePathStyle() == PathStyle::Windows)
        return text.startsWith('/') || text.startsWith('\\') || (text.size() >= 2 && text.at(1) == ':');
    return text.startsWith('/');
}

// Gives the form of the keys in m_entries: a and b become "a/b", and no parts give the empty path,
// which stands for the package folder itself.
QByteArray JoinedParts(const std::vector<QByteArray>& parts)
{
    QByteArray path;
    for (const QByteArray& part : parts)
        path += (path.isEmpty() ? QByteArray() : QByteArray("/")) + part;
    return path;
}

} // namespace

// Takes one name at a time from `rest` to `real` and puts a link's target in front of the names
// still to come. With sub/l linking to "../x", the path sub/l/f drops l, goes on with "..", x, f
// and ends at x/f. `realPath` is set only for Inside.
PathEnd CReceivedFolder::Resolve(const QByteArray& relativePath, QByteArray* realPath) const
{
    const QByteArray rootBytes = NativePathBytes(m_folder);
    std::vector<QByteArray> real;  // the real folders reached so far
    std::deque<QByteArray> rest;
    for (const QByteArray& part : PathParts(relativePath))
        rest.push_back(part);
    int links = 0;
    while (!rest.empty()) {
        const QByteArray part = rest.front();
        rest.pop_front();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (real.empty())
                return PathEnd::Outside;
            real.pop_back();
            continue;
        }
        real.push_back(part);
        const auto found = m_entries.find(JoinedParts(real));
        if (found == m_entries.end())
            return PathEnd::Nowhere;
        const ReceivedEntry& entry = found->second;
        if (entry.kind == ReceivedEntry::Kind::Link) {
            // Counts over the whole path, so that links leading to each other end at the 41st.
            if (++links > kMostLinksOnAPath)
                return PathEnd::Loop;
            real.pop_back();  // a relative link goes on from the folder that holds it
            QByteArray text = entry.linkText;
            // The '/' in the test keeps a sibling out: /a/pkg2 does not lie in /a/pkg.
            if (IsAbsoluteLinkText(text)) {
                // An absolute link into this very folder stays inside; any other leads out.
                if (text != rootBytes && !text.startsWith(rootBytes + '/'))
                    return PathEnd::Outside;
                text = text.mid(rootBytes.size());
                real.clear();
            }
            const QList<QByteArray> parts = PathParts(text);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        // Only a folder can have names below it. Empty parts do not count, so "file/" still leads
        // to the file, but "file/.." leads nowhere.
        if (entry.kind != ReceivedEntry::Kind::Folder
            && std::any_of(rest.begin(), rest.end(),
                           [](const QByteArray& later) { return !later.isEmpty(); }))
            return PathEnd::Nowhere;
    }
    if (realPath)
        *realPath = JoinedParts(real);
    return PathEnd::Inside;
}

ReceivedEntry::Kind CReceivedFolder::KindAt(const QByteArray& relativePath) const
{
    QByteArray real;
    if (Resolve(relativePath, &real) != PathEnd::Inside)
        return ReceivedEntry::Kind::Unreadable;
    // The top folder has no entry of its own, and at() would throw for it. Any other real path was
    // found in the listing by Resolve.
    if (real.isEmpty())
        return ReceivedEntry::Kind::Folder;
    return m_entries.at(real).kind;
}

bool CReceivedFolder::ReadFile(const QByteArray& relativePath, quint64 limit,
                               QByteArray& bytes, ErrorRecord* refusal) const
{
    QByteArray real;
    CNativeFile file;
    if (Resolve(relativePath, &real) != PathEnd::Inside || real.isEmpty()
        || m_entries.at(real).kind != ReceivedEntry::Kind::File || !OpenFile(real, file))
        return false;
    // Read to the file's end, not to the size it was listed with, yet never beyond `limit`.
    bytes.clear();
    const quint64 listedSize = m_entries.at(real).size;
    // Drops what was read so far. A read error does not come through here and leaves `refusal`
    // alone.
    const auto refused = [&](quint64 size) {
        bytes.clear();
        if (refusal)
            *refusal = TooLargeToRead(size, limit);
        return false;
    };
    if (listedSize > limit)
        return refused(listedSize);
    bytes.reserve(int(listedSize));
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.Read(block.data(), block.size());
        if (count < 0)
            return false;
        // Checked before appending, as the file may have grown since it was listed. With a limit
        // of 100000, a second full block makes 131072 and is refused; exactly 100000 passes.
        if (quint64(bytes.size()) + quint64(count) > limit)
            return refused(quint64(bytes.size()) + quint64(count));
        if (count == 0)
            return true;
        bytes.append(block.constData(), int(count));
    }
}

FileHashEnd CReceivedFolder::HashFile(const QByteArray& realPath, QByteArray& hexDigest,
                                      const CStopToken& stop, const ProgressReport& progress) const
{
    // The path is not resolved here: a link's own entry is not a File and ends as Unreadable.
    const auto found = m_entries.find(realPath);
    CNativeFile file;
    if (found == m_entries.end() || found->second.kind != ReceivedEntry::Kind::File
        || !OpenFile(realPath, file))
        return FileHashEnd::Unreadable;
    return HashOpenFile(file, hexDigest, stop, progress);
}
