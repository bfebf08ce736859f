// The walk's calls on Windows, by paths through the standard library.
#include "support/TreeWalkCalls.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace tree_walk {

namespace fs = std::filesystem;

namespace {

// Appends to entries without clearing it, so after a failure halfway the names read so far remain
// and only the result tells that the list is incomplete. No type is read here; Look finds it out
// later.
bool ReadListed(const fs::path& folder, std::vector<ListedEntry>& entries)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back({NativePathBytes(FromFsPath(it->path().filename())), ListedType::Unknown});
    return !error;
}

// Which folder the real path `real` is; empty for an empty path.
FolderIdentity IdentityOf(const fs::path& real)
{
    return NativePathBytes(FromFsPath(real));
}

// The file clock counts from its own epoch, so the time is carried over by its distance from now:
// with the file clock at 1000 s, a file stamped 995 s and the system clock at 5000 s, the result
// is 4995 s.
void TakeTimes(const fs::path& path, qint64& seconds, qint32& nanoseconds)
{
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        time.time_since_epoch() - fs::file_time_type::clock::now().time_since_epoch()
        + std::chrono::system_clock::now().time_since_epoch());
    seconds = qint64(since.count() / 1000000000);
    nanoseconds = qint32(since.count() % 1000000000);
}

} // namespace

bool ListFolderAt(const NativePath& folder, std::vector<ListedEntry>& entries)
{
    return ReadListed(folder.Fs(), entries);
}

FolderIdentity FolderIdentityAt(const QString& path)
{
    std::error_code error;
    const fs::path real = fs::canonical(ToFsPath(path), error);
    return error ? FolderIdentity() : IdentityOf(real);
}

QString RealPathOf(const NativePath& path)
{
    std::error_code error;
    const fs::path real = fs::canonical(path.Fs(), error);
    return error ? QString() : FromFsPath(real);
}

// The list runs from the root to the folder being walked, its last element; opened holds a folder
// between Open and EnterOpened.
struct CWalkedFolders::State {
    std::vector<fs::path> folders;
    fs::path opened;
};

CWalkedFolders::CWalkedFolders() : m_state(std::make_unique<State>()) {}

CWalkedFolders::~CWalkedFolders() = default;

bool CWalkedFolders::OpenRoot(const NativePath& root, std::vector<ListedEntry>& entries,
                              std::vector<FolderIdentity>& ancestors)
{
    const fs::path path = root.Fs();
    if (!ReadListed(path, entries))
        return false;
    std::error_code error;
    for (fs::path up = fs::canonical(path, error); !error; up = up.parent_path()) {
        ancestors.push_back(IdentityOf(up));
        // The topmost folder is its own parent, so without this test the climb would never end.
        if (up == up.parent_path())
            break;
    }
    m_state->folders.push_back(path);
    return true;
}

// Look and Open read the path set here, so this comes before them. It needs a root that OpenRoot
// has accepted, since taking the last folder of an empty list is undefined.
void CWalkedFolders::Place(TreeEntry& entry) const
{
    entry.path = m_state->folders.back() / ToFsPath(PathFromNativeBytes(entry.name));
}

Found CWalkedFolders::Look(TreeEntry& entry, ListedType listed) const
{
    Q_UNUSED(listed);
    std::error_code error;
    // The first call looks at the link itself, the second follows it: an error from the second is
    // told as a missing target for a link, and as unreadable for anything else.
    entry.throughLink = fs::is_symlink(fs::symlink_status(entry.path, error));
    const fs::file_status status = fs::status(entry.path, error);
    if (error) {
        entry.error = error.value();
        return entry.throughLink ? Found::LinkTargetMissing : Found::Unreadable;
    }
    if (fs::is_regular_file(status)) {
        entry.size = quint64(fs::file_size(entry.path, error));
        TakeTimes(entry.path, entry.modifiedSeconds, entry.modifiedNanoseconds);
        return Found::File;
    }
    return fs::is_directory(status) ? Found::Folder : Found::Device;
}

QString CWalkedFolders::LinkTargetPath(const TreeEntry& entry) const
{
    return RealPathOf(NativePath::FromFs(entry.path));
}

QString CWalkedFolders::LinkText(const TreeEntry& entry) const
{
    std::error_code unread;
    return FromFsPath(fs::read_symlink(entry.path, unread));
}

// Succeeds even for a folder that cannot be read; that shows when ListOpened reads it.
bool CWalkedFolders::Open(const TreeEntry& entry, OpenedFolder& opened, int& error)
{
    Q_UNUSED(error);
    std::error_code unresolved;
    opened.identity = IdentityOf(fs::canonical(entry.path, unresolved));
    TakeTimes(entry.path, opened.modifiedSeconds, opened.modifiedNanoseconds);
    m_state->opened = entry.path;
    return true;
}

bool CWalkedFolders::ListOpened(std::vector<ListedEntry>& entries, int& error) const
{
    // The library's reason is not the system's error number.
    error = 0;
    return ReadListed(m_state->opened, entries);
}

void CWalkedFolders::EnterOpened(TreeEntry& entry)
{
    Q_UNUSED(entry);
    // The path is moved out of opened, so ListOpened has to be called before this.
    m_state->folders.push_back(std::move(m_state->opened));
}

bool CWalkedFolders::Leave(int& error)
{
    Q_UNUSED(error);
    m_state->folders.pop_back();
    return true;
}

} // namespace tree_walk
