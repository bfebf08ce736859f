#include "support/FileSystemCalls.h"

#include "support/ChangingFiles.h"

#include <system_error>
#include <vector>

#include <io.h>

namespace fs = std::filesystem;

namespace file_system {

namespace {

// A folder, not a link to one, by the type that the directory search already read.
bool IsFolderEntry(const fs::directory_entry& entry)
{
    std::error_code ec;
    if (entry.is_symlink(ec))
        return false;
    // Not a link: the type below is the entry's own, never one looked up through a link.
    const bool folder = entry.is_directory(ec);
    if (!ec)
        return folder;
    const fs::file_status status = fs::symlink_status(entry.path(), ec);
    return !ec && fs::is_directory(status);
}

// The folder's entries in the order of the directory search ("." and ".." are never among
// them). False when the search cannot start or breaks off.
bool ReadEntries(const fs::path& folder, std::vector<fs::directory_entry>& entries)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        entries.push_back(*it);
    }
    return !ec;
}

} // namespace

bool RemoveContent(const fs::path& folder, const CStopToken& stop, const ProgressReport& progress)
{
    // The folders being emptied are kept on a stack of their own, so that no depth costs the
    // thread's.
    struct FolderToEmpty {
        fs::path path;
        std::vector<fs::directory_entry> entries;
        size_t next = 0;
    };
    quint64 removed = 0;
    std::vector<FolderToEmpty> emptying(1);
    emptying.back().path = folder;
    // Collect first: removing entries while the search is open may make it skip some.
    ReadEntries(folder, emptying.back().entries);
    const auto remove = [&](const fs::path& path) {
        std::error_code ec;
        if (!fs::remove(path, ec) || ec)
            return true;
        if (progress)
            progress(++removed);
        return !stop.Requested();
    };
    while (!emptying.empty()) {
        FolderToEmpty& current = emptying.back();
        if (current.next == current.entries.size()) {
            const fs::path emptied = current.path;
            emptying.pop_back();
            if (!emptying.empty() && !remove(emptied))
                return false;
            continue;
        }
        const fs::directory_entry& entry = current.entries[current.next++];
        if (IsFolderEntry(entry)) {
            FolderToEmpty below;
            below.path = entry.path();
            ReadEntries(below.path, below.entries);
            emptying.push_back(std::move(below));
            continue;
        }
        if (!remove(entry.path()))
            return false;
    }
    return true;
}

bool CopyToTemporary(const NativePath& source, const QString& temporary,
                     const NativePath& destination, const CStopToken& stop, bool* changed,
                     ErrorRecord* writeFailure)
{
    // The library copy cannot be broken off: a stop is heard before it starts.
    std::error_code error;
    bool changedAgain = false;
    const bool copied =
        !stop.Requested() && CopyWhileSteady(source.Fs(), ToFsPath(temporary), changedAgain, error);
    if (changed)
        *changed = changedAgain;
    // The library does not tell the source's failures from the destination's.
    if (!copied && error && writeFailure)
        *writeFailure = ErrorCodeRecord(QStringLiteral("cannot copy"), destination.Text(), error);
    return copied;
}

bool MayWriteInto(const NativePath& folder)
{
    return _waccess(folder.Wide().c_str(), 2) == 0;
}

} // namespace file_system
