#include "pack/ReceivedFolder.h"

#include "platform/NativeFile.h"
#include "platform/NativePath.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"

#include <QList>

#include <algorithm>
#include <deque>
#include <vector>

#ifdef Q_OS_WIN
#include <filesystem>
#include <system_error>
#else
#include "support/PosixFileTree.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The system's own path lookup gives up after as many links.
constexpr int kMostLinksOnAPath = 40;

QList<QByteArray> PathParts(const QByteArray& path)
{
#ifdef Q_OS_WIN
    return QByteArray(path).replace('\\', '/').split('/');
#else
    return path.split('/');
#endif
}

bool IsAbsoluteLinkText(const QByteArray& text)
{
#ifdef Q_OS_WIN
    return text.startsWith('/') || text.startsWith('\\') || (text.size() >= 2 && text.at(1) == ':');
#else
    return text.startsWith('/');
#endif
}

QByteArray JoinedParts(const std::vector<QByteArray>& parts)
{
    QByteArray path;
    for (const QByteArray& part : parts)
        path += (path.isEmpty() ? QByteArray() : QByteArray("/")) + part;
    return path;
}

} // namespace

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
            if (++links > kMostLinksOnAPath)
                return PathEnd::Loop;
            real.pop_back();  // a relative link goes on from the folder that holds it
            QByteArray text = entry.linkText;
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
    const auto found = m_entries.find(realPath);
    CNativeFile file;
    if (found == m_entries.end() || found->second.kind != ReceivedEntry::Kind::File
        || !OpenFile(realPath, file))
        return FileHashEnd::Unreadable;
    return HashOpenFile(file, hexDigest, stop, progress);
}

#ifdef Q_OS_WIN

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
            if (!rootRead)
                return false;
            m_entries[folder.generic_u8string().c_str()].kind = ReceivedEntry::Kind::Unreadable;
            continue;
        }
        rootRead = true;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path path = folder / it->path().filename();
            ReceivedEntry entry;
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

#else

namespace {

using SharedFolder = std::shared_ptr<const FileDescriptor>;

// A folder listed, whose own folders wait to be listed; their parent stays open only until
// the last of them is opened.
struct FolderToList {
    SharedFolder parent;
    std::string name;
    QByteArray path;
};

ReceivedEntry::Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return ReceivedEntry::Kind::File;
    if (S_ISDIR(mode))
        return ReceivedEntry::Kind::Folder;
    if (S_ISLNK(mode))
        return ReceivedEntry::Kind::Link;
    if (S_ISFIFO(mode))
        return ReceivedEntry::Kind::Pipe;
    if (S_ISSOCK(mode))
        return ReceivedEntry::Kind::Socket;
    return ReceivedEntry::Kind::Device;
}

// The target of the link `name` in `folder`, as the link holds it.
QByteArray LinkTextAt(int folder, const char* name, off_t statedSize)
{
    QByteArray text(int(qMax<off_t>(statedSize, 0)) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name, text.data(), size_t(text.size()));
        if (length < 0)
            return QByteArray();
        if (length < text.size()) {
            text.truncate(int(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

CReceivedFolder::CReceivedFolder(const QString& folder)
    : m_folder(folder), m_root(posix_tree::OpenFolderAt(AT_FDCWD, NativePath(folder).c_str()))
{
}

CReceivedFolder::~CReceivedFolder() = default;

bool CReceivedFolder::List(const CStopToken& stop)
{
    m_entries.clear();
    if (!m_root.IsOpen())
        return false;
    std::vector<FolderToList> toList;
    const auto listFolder = [&](const SharedFolder& folder, const QByteArray& prefix) {
        std::vector<posix_tree::FolderEntry> names;
        if (!posix_tree::ReadFolder(folder->Get(), names))
            return false;
        for (const posix_tree::FolderEntry& name : names) {
            const QByteArray path = prefix + QByteArray::fromStdString(name.name);
            ReceivedEntry entry;
            struct stat info {};
            if (::fstatat(folder->Get(), name.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.kind = ReceivedEntry::Kind::Unreadable;
                entry.error = errno;
            } else {
                entry.kind = KindOfMode(info.st_mode);
                if (entry.kind == ReceivedEntry::Kind::File)
                    entry.size = quint64(info.st_size);
                else if (entry.kind == ReceivedEntry::Kind::Link)
                    entry.linkText = LinkTextAt(folder->Get(), name.name.c_str(), info.st_size);
                else if (entry.kind == ReceivedEntry::Kind::Folder)
                    toList.push_back({folder, name.name, path});
            }
            m_entries.emplace(path, entry);
        }
        return true;
    };
    if (!listFolder(std::make_shared<const FileDescriptor>(::dup(m_root.Get())), QByteArray()))
        return false;
    while (!toList.empty()) {
        if (stop.Requested())
            return false;
        FolderToList next = std::move(toList.back());
        toList.pop_back();
        const auto folder = std::make_shared<const FileDescriptor>(
            posix_tree::OpenFolderAt(next.parent->Get(), next.name.c_str()));
        next.parent.reset();
        if (!folder->IsOpen() || !listFolder(folder, next.path + '/')) {
            ReceivedEntry& entry = m_entries[next.path];
            entry.kind = ReceivedEntry::Kind::Unreadable;
            entry.error = errno;
        }
    }
    return true;
}

bool CReceivedFolder::OpenFile(const QByteArray& realPath, CNativeFile& file) const
{
    // Without waiting, so that something put in the file's place since it was listed cannot
    // hold the check.
    FileDescriptor fd = posix_tree::OpenFileBelow(m_root.Get(), realPath, false);
    if (!fd.IsOpen())
        return false;
    file.Adopt(fd.Release());
    return true;
}

#endif
