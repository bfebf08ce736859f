/*
 * Decides by name and path alone, without touching the disk, which source entries a Global package
 * takes and which of those are copied up front. The folder rule sees one name at a time, so a
 * caller holding a whole path has to test each folder on it.
 */
#include "global/GlobalFilter.h"

#include "global/ScanWorldLocations.h"

#include "support/FileSystem.h"
#include "support/PackageNames.h"

bool IsFolderLeftOutOfGlobalPackage(const QString& name)
{
    return name.endsWith(QLatin1String("images"), Qt::CaseInsensitive);
}

bool IsLeftOutOfGlobalPackage(const QString& relativePath, const QString& name)
{
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (name.endsWith(QLatin1String(".xslt"), cs) || name.endsWith(QLatin1String(".css"), cs)
        || name.endsWith(QLatin1String(".js"), cs))
        return true;
    // The path includes the file's own name, so both "rgb_a/1024.png" and "rgb_1024.png" match.
    if (relativePath.contains(QLatin1String("rgb_"), cs)
        && (name.endsWith(QLatin1String("1024.png"), cs)
            || name.endsWith(QLatin1String("1024.jpg"), cs)))
        return true;
    // Only .png counts here: "img_3/5.jpg" stays in.
    if (relativePath.contains(QLatin1String("img_"), cs) && name.endsWith(QLatin1String(".png"), cs))
        return true;
    // A killed run's unfinished SWLocation.xml at the top of the source.
    if (relativePath == name && IsScanWorldLocationsTemporary(name))
        return true;
    // The dot belongs to the match: "a_256.dat" is left out, "a_256x.dat" is not.
    return name.endsWith(QLatin1String(".dat"), cs)
        && (relativePath.contains(QLatin1String("_256."), cs)
            || relativePath.contains(QLatin1String("_128."), cs));
}

bool IsInGlobalPackage(const TreeEntry& entry)
{
    const QString name = PathFromNativeBytes(entry.name);
    const bool leftOutFolder = IsFolderLeftOutOfGlobalPackage(name);
    const bool leftOutFile =
        IsLeftOutOfGlobalPackage(PathFromNativeBytes(entry.relativePath), name);
    switch (entry.kind) {
    case TreeEntry::Kind::Folder:
        return !leftOutFolder;
    case TreeEntry::Kind::File:
        return !leftOutFile;
    case TreeEntry::Kind::LeftOut:
        break;
    }
    return !leftOutFolder && !leftOutFile;
}

bool IsCopiedIntoGlobalPackage(const QByteArray& relativePath, bool folder,
                               const QString& sharedDataName)
{
    const QByteArray sharedData = sharedDataName.toUtf8();
    // The added '/' keeps a sibling such as "Data2/x" from matching "Data"; this must precede the
    // next test, which refuses every nested path.
    if (relativePath.startsWith(sharedData + '/'))
        return true;
    if (relativePath.contains('/'))
        return false;
    // Only top-level entries get here; "a.HTM" passes, "a.html" does not.
    return folder || relativePath == sharedData || relativePath == kGeoTagsName
           || relativePath.toLower().endsWith(".htm");
}
