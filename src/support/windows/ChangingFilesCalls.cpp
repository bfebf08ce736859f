/*
 * Copies a file and compares its size and modification time before and after, to see whether it
 * moved meanwhile. If they differ, the copy is made once more over the first.
 */
#include "support/ChangingFiles.h"

namespace {

// The source's size and modification time, to tell whether it moved during a copy.
struct PathStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator!=(const PathStamp& other) const
    {
        return size != other.size || modified != other.modified;
    }
};

PathStamp StampOf(const std::filesystem::path& path, std::error_code& error)
{
    PathStamp stamp;
    // The time is read only if the size was, since a second call would overwrite the error.
    stamp.size = std::filesystem::file_size(path, error);
    if (!error)
        stamp.modified = std::filesystem::last_write_time(path, error);
    return stamp;
}

} // namespace

bool CopyWhileSteady(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool& changed, std::error_code& error)
{
    changed = false;
    for (int read = 0; read < 2; ++read) {
        const PathStamp before = StampOf(from, error);
        if (error
            || !std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error)
            || error)
            return false;
        ReportContentRead(QByteArray::fromStdString(from.filename().u8string()));
        const PathStamp after = StampOf(from, error);
        if (error)
            return false;
        changed = after != before;
        if (!changed)
            return true;
    }
    // Both copies saw a change: the last one stays in place and changed is left true.
    return true;
}
