// The archive's files opened by their paths: the Windows walk tells no identity to check them
// against, and its paths have no length limit to keep below.
#include "global/ArchiveFileOpen.h"

#include "platform/NativePath.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// `relativePath` must really be relative: the path operator `/` drops `root` when its right side
// is absolute.
std::filesystem::path Below(const QString& root, const QByteArray& relativePath)
{
    return ToFsPath(root) / ToFsPath(PathFromNativeBytes(relativePath));
}

// Opens the file at `path`; its time and permissions are the ones the walk saw.
bool OpenContentAt(const std::filesystem::path& path, qint64 modified, quint32 mode,
                   CNativeFile& content, ZipEntryInfo& info, int& error, FoundFile& found)
{
    // With no identity to compare, `found` is Same even when the open fails, so only the return
    // value tells success.
    found = FoundFile::Same;
    if (!content.OpenRead(NativePath::FromFs(path))) {
        // Every failed open gives EACCES, whatever its cause, a missing file included.
        error = EACCES;
        return false;
    }
    error = 0;
    // The size comes from the file just opened, not from the walk, so it fits the content about to
    // be read. `info.name` is left untouched.
    info.size = static_cast<quint64>(content.Size());
    info.modified = modified;
    info.mode = mode;
    return true;
}

} // namespace

bool OpenWalkedContent(const TreeEntry& file, CNativeFile& content, ZipEntryInfo& info,
                       int& error, FoundFile& found)
{
    return OpenContentAt(file.path, file.modifiedSeconds, file.mode, content, info, error, found);
}

struct CListedEntryFolders::Folders {
    QString packageFolder;
    QString sourceFolder;
};

CListedEntryFolders::CListedEntryFolders(const QString& packageFolder, const QString& sourceFolder)
    : m_folders(new Folders{packageFolder, sourceFolder})
{
}

CListedEntryFolders::~CListedEntryFolders() = default;

bool CListedEntryFolders::Open()
{
    // No folder is held open; each later call builds its full path from the two root strings.
    return true;
}

void CListedEntryFolders::LeaveTo(int) {}

// Only the package folder is tested; the source folder has no say in the result.
bool CListedEntryFolders::Enter(const ListedEntry& folder, const QByteArray&)
{
    // With an error code passed, a failed query gives false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(Below(m_folders->packageFolder, folder.relativePath), ec);
}

bool CListedEntryFolders::OpenWritten(const ListedEntry& file, const QByteArray&,
                                      CNativeFile& content, ZipEntryInfo& info, int& error,
                                      FoundFile& found)
{
    // When no regular file is there, this returns false with `error` and `found` as the caller
    // left them; a failed open sets both.
    const std::filesystem::path path = Below(m_folders->packageFolder, file.relativePath);
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec)
           && OpenContentAt(path, file.modifiedSeconds, file.mode, content, info, error, found);
}

bool CListedEntryFolders::OpenListed(const ListedEntry& file, const QByteArray&,
                                     CNativeFile& content, ZipEntryInfo& info, int& error,
                                     FoundFile& found)
{
    // There is no check beforehand, so a missing source file fails in the open and does set
    // `error`.
    return OpenContentAt(Below(m_folders->sourceFolder, file.relativePath), file.modifiedSeconds,
                         file.mode, content, info, error, found);
}
