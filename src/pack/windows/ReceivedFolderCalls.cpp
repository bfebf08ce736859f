/*
 * Lists a received folder by path with std::filesystem and opens its files by path. List keeps a
 * stack of folders relative to the root, records each entry under its relative path and queues
 * real folders only. No handle is kept between calls, so OpenFile builds the full path again from
 * `m_folder`.
 */
#include "pack/ReceivedFolder.h"

#include "platform/NativeFile.h"
#include "platform/NativePath.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A junction leads elsewhere as a link does.
bool IsLinkStatus(const fs::file_status& status)
{
#ifdef _MSC_VER
    if (status.type() == fs::file_type::junction)
        return true;
#endif
    return fs::is_symlink(status);
}

} // namespace

CReceivedFolder::CReceivedFolder(const QString& folder) : m_folder(folder) {}

CReceivedFolder::~CReceivedFolder() = default;

bool CReceivedFolder::List(const CStopToken& stop)
{
    m_entries.clear();
    const fs::path root = ToFsPath(m_folder);
    // The empty path stands for the root itself, so the first pass lists `root` and its children
    // get keys without a prefix.
    std::vector<fs::path> toList{fs::path()};
    bool rootRead = false;
    while (!toList.empty()) {
        if (stop.Requested())
            return false;
        const fs::path folder = toList.back();
        toList.pop_back();
        std::error_code error;
        fs::directory_iterator it(root / folder, error);
        if (error) {
            // Until one folder has been opened, the failing one can only be the root, and there is
            // nothing to report on. Later failures mark just that folder as unreadable and the
            // walk continues.
            if (!rootRead)
                return false;
            m_entries[folder.generic_u8string().c_str()].kind = ReceivedEntry::Kind::Unreadable;
            continue;
        }
        rootRead = true;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path path = folder / it->path().filename();
            ReceivedEntry entry;
            // Does not follow links, so a linked folder is not queued and cannot lead the walk
            // outside or round in a loop.
            const fs::file_status status = fs::symlink_status(it->path(), error);
            if (error) {
                entry.kind = ReceivedEntry::Kind::Unreadable;
            } else if (IsLinkStatus(status)) {
                entry.kind = ReceivedEntry::Kind::Link;
                entry.linkText = fs::read_symlink(it->path(), error).u8string().c_str();
            } else if (fs::is_directory(status)) {
                entry.kind = ReceivedEntry::Kind::Folder;
                toList.push_back(path);
            } else if (fs::is_regular_file(status)) {
                entry.size = quint64(fs::file_size(it->path(), error));
            } else {
                entry.kind = ReceivedEntry::Kind::Device;
            }
            // The generic form separates with '/', so a file `b` in folder `a` is keyed "a/b", not
            // with a backslash.
            m_entries[path.generic_u8string().c_str()] = entry;
        }
    }
    return true;
}

bool CReceivedFolder::OpenFile(const QByteArray& realPath, CNativeFile& file) const
{
    return file.OpenRead(NativePath::FromNative(NativePathBytes(m_folder) + '/' + realPath),
                         false);
}
