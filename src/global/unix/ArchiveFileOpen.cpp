// The archive's files opened relative to their open folders, each checked against what the
// walk saw, so that what is described is what is read.
#include "global/ArchiveFileOpen.h"

#include "platform/NativePath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Opens the regular file `name` of the open folder `folder` (-1: a folder that is not there)
// that the walk saw as `expected`, and takes its status from the open file (see
// posix_tree::OpenWalkedFile).
bool OpenContentAt(int folder, const QByteArray& name, bool followLink,
                   const FileIdentity& expected, CNativeFile& content, ZipEntryInfo& info,
                   int& error, FoundFile& found)
{
    found = FoundFile::Same;
    struct stat status {};
    const int fd = folder < 0 ? -1
                              : posix_tree::OpenWalkedFile(folder, name.constData(), followLink,
                                                           expected, status, found);
    if (fd < 0) {
        error = folder < 0 ? ENOENT : errno;
        return false;
    }
    error = 0;
    content.Adopt(fd);
    info.size = static_cast<quint64>(status.st_size);
    info.modified = status.st_mtime;
    info.mode = status.st_mode;
    return true;
}

// The open folders along the current path of one tree, its top folder first; absent where a
// folder is not there (the package folder holds only what the run wrote).
class FolderPath {
public:
    void LeaveTo(size_t depth)
    {
        while (m_trail.Depth() > depth)
            m_trail.Pop();
    }

    int Last() const { return m_trail.IsEmpty() || !m_trail.Last() ? -1 : m_trail.Last()->Get(); }

    // Opens `path` as the top folder; true when it is there.
    bool OpenTop(const QString& path)
    {
        const int fd = ::open(NativePathBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        m_trail.Push(std::make_shared<const FolderHandle>(fd));
        return true;
    }

    // Opens `name` of the last folder; true when it is there.
    bool Enter(const QByteArray& name, bool followLink)
    {
        const int parent = Last();
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = parent < 0 ? -1 : ::openat(parent, name.constData(), flags);
        if (fd < 0) {
            m_trail.PushAbsent();
            return false;
        }
        m_trail.Push(std::make_shared<const FolderHandle>(fd), name.toStdString(), followLink);
        return true;
    }

private:
    posix_tree::FolderTrail m_trail;
};

} // namespace

bool OpenWalkedContent(const TreeEntry& file, CNativeFile& content, ZipEntryInfo& info,
                       int& error, FoundFile& found)
{
    return OpenContentAt(file.folder->Get(), file.name, file.throughLink, file.identity, content,
                         info, error, found);
}

struct CListedEntryFolders::Folders {
    QString packageFolder;
    QString sourceFolder;
    FolderPath package;
    FolderPath source;
};

CListedEntryFolders::CListedEntryFolders(const QString& packageFolder, const QString& sourceFolder)
    : m_folders(new Folders{packageFolder, sourceFolder, {}, {}})
{
}

CListedEntryFolders::~CListedEntryFolders() = default;

bool CListedEntryFolders::Open()
{
    return m_folders->source.OpenTop(m_folders->sourceFolder)
           && m_folders->package.OpenTop(m_folders->packageFolder);
}

void CListedEntryFolders::LeaveTo(int depth)
{
    m_folders->source.LeaveTo(size_t(depth));
    m_folders->package.LeaveTo(size_t(depth));
}

bool CListedEntryFolders::Enter(const ListedEntry& folder, const QByteArray& name)
{
    m_folders->source.Enter(name, folder.throughLink);
    return m_folders->package.Enter(name, false);
}

bool CListedEntryFolders::OpenWritten(const ListedEntry&, const QByteArray& name,
                                      CNativeFile& content, ZipEntryInfo& info, int& error,
                                      FoundFile& found)
{
    const int folder = m_folders->package.Last();
    return folder >= 0
           && OpenContentAt(folder, name, false, FileIdentity(), content, info, error, found);
}

bool CListedEntryFolders::OpenListed(const ListedEntry& file, const QByteArray& name,
                                     CNativeFile& content, ZipEntryInfo& info, int& error,
                                     FoundFile& found)
{
    return OpenContentAt(m_folders->source.Last(), name, file.throughLink, file.identity,
                         content, info, error, found);
}
