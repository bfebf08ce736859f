#include "global/GlobalPackage.h"

#include "global/GlobalFilter.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <QStringList>

CGlobalPackage::CGlobalPackage(const QString& sourceFolder, const QString& folder)
    : m_sourceFolder(sourceFolder), m_folder(folder)
{
}

QString CGlobalPackage::FileSource(const QString& path) const
{
    if (PathExists(path) || !IsSameOrInside(path, m_folder) || path.size() <= m_folder.size())
        return path;
    // The package holds the source's file there unless the Global filter leaves it out, by
    // the file's name or by a folder on its way.
    const QString relative = path.mid(m_folder.size() + 1);
    const QStringList parts = relative.split(PathSeparator(), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (IsFolderLeftOutOfGlobalPackage(parts.at(i)))
            return path;
    }
    if (IsLeftOutOfGlobalPackage(relative, parts.last()))
        return path;
    return JoinPath(m_sourceFolder, relative);
}

QString PackagedFileSource(const CGlobalPackage* package, const QString& path)
{
    return package ? package->FileSource(path) : path;
}
