/*
 * Sorts source files for a Global package by the text of names and paths alone, without touching
 * the disk. Two tests pick the folders and files to leave out; the third picks those opened in the
 * package folder and minds letter case, except for .htm.
 */
#include "pack/GlobalFilter.h"

#include <algorithm>
#include <iterator>

bool IsFolderLeftOutOfGlobalPackage(const QString& name)
{
    return name.endsWith(QLatin1String("images"), Qt::CaseInsensitive);
}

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
    // A file a_256.dat goes, while a_512.dat stays unless a folder in its path holds one of the
    // two marks.
    return name.endsWith(QLatin1String(".dat"), cs)
        && (sourcePath.contains(QLatin1String("_256."), cs)
            || sourcePath.contains(QLatin1String("_128."), cs));
}

bool IsOpenedInGlobalPackage(const QByteArray& relativePath, const QString& sharedDataName)
{
    // Without a slash this is -1, so mid(0) takes the whole path as the name.
    const int slash = relativePath.lastIndexOf('/');
    const QByteArray name = relativePath.mid(slash + 1);
    const QByteArray sharedData = sharedDataName.toUtf8();
    if (slash < 0)
        return name.toLower().endsWith(".htm") || name == "GeoTags.xml" || name == sharedData;
    // The added slash keeps a folder Shared2 from matching the name Shared.
    if (relativePath.startsWith(sharedData + '/'))
        return true;
    static const char* const kSiteFiles[] = {"CubeMapMeta.xml", "markup.xml", "MorvathXUI.xslt"};
    return std::any_of(std::begin(kSiteFiles), std::end(kSiteFiles),
                       [&name](const char* siteFile) { return name == siteFile; });
}
