/*
 * Splits, joins and compares path texts by the separator and letter case rules of a style; nothing
 * here asks the file system. LastSeparatorIndex() is the base for LastPathComponent(),
 * ParentFolder() and SourceNameTail(), so a Windows path written with '/' alone has no separator
 * for the first two.
 */
#include "platform/PathRules.h"

PathStyle NativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

QChar PathSeparator(PathStyle style)
{
    return style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}

QString JoinPath(const QString& parent, const QString& name, PathStyle style)
{
    return parent + PathSeparator(style) + name;
}

int LastSeparatorIndex(const QString& path, PathStyle style)
{
    return path.lastIndexOf(PathSeparator(style));
}

QString LastPathComponent(const QString& path, PathStyle style)
{
    // Without a separator the index is -1, and mid(0) gives the whole text.
    return path.mid(LastSeparatorIndex(path, style) + 1);
}

QString ParentFolder(const QString& path, PathStyle style)
{
    const int separator = LastSeparatorIndex(path, style);
    if (separator < 0)
        return QString();
    // The root keeps its separator: the parent of "/a" is "/", of "C:\a" is "C:\".
    const bool root = separator == 0 || (style == PathStyle::Windows && separator == 2
                                         && path.at(1) == QLatin1Char(':'));
    return path.left(root ? separator + 1 : separator);
}

QString SourceNameTail(const QString& sourceFolder, PathStyle style)
{
    int i = LastSeparatorIndex(sourceFolder, style);
    if (i < 0)
        i = sourceFolder.lastIndexOf(QLatin1Char('/'));
    // At index 0 the text counts only on POSIX, and not for the bare root: /data gives /data, /
    // gives nothing. On Windows C:/data falls back to '/' and gives /data.
    const bool namesFolder =
        i > 0 || (i == 0 && style == PathStyle::Posix && sourceFolder.length() > 1);
    return namesFolder ? sourceFolder.mid(i) : QString();
}

bool IsFileSystemRoot(const QString& path, PathStyle style)
{
    if (style == PathStyle::Posix)
        return !path.isEmpty() && path.count(QLatin1Char('/')) == path.length();

    QString text = path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (text.length() > 1 && text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    if (text.length() == 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter())
        return true;
    // A share root: "\\server\share" with no further component.
    if (text.startsWith(QStringLiteral("\\\\")))
        return text.mid(2).count(QLatin1Char('\\')) <= 1;
    return text == QStringLiteral("\\");
}

bool IsSameOrInside(const QString& inner, const QString& outer, PathStyle style)
{
    const Qt::CaseSensitivity cs =
        style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // An empty text names no folder: nothing lies inside it (on POSIX it would otherwise
    // hold every absolute path).
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    QString base = outer;
    while (base.length() > 1 && base.endsWith(PathSeparator(style)))
        base.chop(1);
    if (inner.compare(base, cs) == 0)
        return true;
    // The separator at the end keeps /database from counting as inside /data. The root / already
    // ends with one; a second would make // and miss /data.
    const QString prefix = base.endsWith(PathSeparator(style)) ? base : base + PathSeparator(style);
    return inner.startsWith(prefix, cs);
}

QString PackageDiskOf(const QString& packageFolder, PathStyle style)
{
    if (style == PathStyle::Posix)
        return packageFolder;
    const int colon = packageFolder.indexOf(QLatin1Char(':'));
    // C:\pkg gives C:, while a share path such as \\server\share has no colon and gives an empty
    // text.
    return colon < 0 ? QString() : packageFolder.left(colon + 1);
}

QString LinkTextToPath(const QString& linkText, PathStyle style)
{
    if (style == PathStyle::Windows)
        return linkText;
    QString path = linkText;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}
