// Copying the source folder's entries into the package folder: whole in an ordinary package;
// in a Global package walked and filtered, leaving out what the Global viewer brings itself
// or does not use (viewer pages, style sheets, scripts, image folders, full-size images and
// small tiles).
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct FolderEntry {
    QString name;
    bool isFolder;
};

// The entries of `folder`, in the order of the directory search; none when the folder cannot
// be searched. A folder is told by the entry itself: a link to a folder is no folder here, so
// a Global walk never leaves the source tree or runs in a circle.
std::vector<FolderEntry> EntriesOf(const QString& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    fs::directory_iterator it(ToFsPath(folder), error);
    const fs::directory_iterator end;
    while (!error && it != end) {
        std::error_code typeError;
        const bool isFolder = it->symlink_status(typeError).type() == fs::file_type::directory;
        entries.push_back({FromFsPath(it->path().filename()), isFolder});
        it.increment(error);
    }
    return entries;
}

// True when a Global package leaves out the file `name` found at `sourcePath`. Letter case
// does not count; the path tests look at the whole source path, folders included.
bool IsLeftOutOfGlobalPackage(const QString& sourcePath, const QString& name)
{
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (name.endsWith(QLatin1String(".xslt"), cs) || name.endsWith(QLatin1String(".css"), cs)
        || name.endsWith(QLatin1String(".js"), cs))
        return true;
    if (sourcePath.contains(QLatin1String("rgb_"), cs)
        && (name.endsWith(QLatin1String("1024.png"), cs)
            || name.endsWith(QLatin1String("1024.jpg"), cs)))
        return true;
    if (sourcePath.contains(QLatin1String("img_"), cs) && name.endsWith(QLatin1String(".png"), cs))
        return true;
    return name.endsWith(QLatin1String(".dat"), cs)
        && (sourcePath.contains(QLatin1String("_256."), cs)
            || sourcePath.contains(QLatin1String("_128."), cs));
}

} // namespace

bool CFerroloDlg::CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                               bool showProgress)
{
    const std::vector<FolderEntry> entries = EntriesOf(sourceFolder);

    // Only the top-level call moves the bar: its entries share the copy's span of 100 per site.
    int position = 0;
    int step = 0;
    if (showProgress && !entries.empty()) {
        position = m_progress.GetPos();
        step = m_nSiteCount * 100 / static_cast<int>(entries.size());
    }

    // A site folder of many gigabytes is one entry: the window repaints during its copy too.
    const CopyProgress keepPainting = [this] { m_host.KeepPainting(); };
    for (const FolderEntry& entry : entries) {
        const QString sourcePath = JoinPath(sourceFolder, entry.name);
        const QString destinationPath = JoinPath(destinationFolder, entry.name);
        if (showProgress) {
            position += step;
            m_progress.SetPos(position);
        }
        m_host.KeepPainting();

        if (!m_bGlobal) {
            if (!CopyFileTo(sourcePath, destinationPath, keepPainting))
                return false;
            continue;
        }

        if (entry.isFolder) {
            if (entry.name.endsWith(QLatin1String("images"), Qt::CaseInsensitive))
                continue;
            // Only failed copies count; a folder that cannot be made shows up as one.
            std::error_code error;
            fs::create_directories(ToFsPath(destinationPath), error);
            if (!CopySiteData(sourcePath, destinationPath, false))
                return false;
            continue;
        }

        if (IsLeftOutOfGlobalPackage(sourcePath, entry.name))
            continue;
        if (!CopyFileTo(sourcePath, destinationPath, keepPainting))
            return false;
    }
    return true;
}
