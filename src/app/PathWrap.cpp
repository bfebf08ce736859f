#include "app/PathWrap.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QChar kBreak(0x200B);  // zero width space: a line may break here
const QChar kGlue(0x2060);   // word joiner: no line break here
// A space is a break whatever glues it; a no-break space looks the same and is none.
const QChar kNoBreakSpace(0x00A0);

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString Glued(const QString& path)
{
    QString glued;
    glued.reserve(path.size() * 2);
    for (int i = 0; i < path.size(); ++i) {
        glued += path.at(i) == QLatin1Char(' ') ? kNoBreakSpace : path.at(i);
        if (i + 1 == path.size())
            break;
        glued += IsSeparator(path.at(i)) ? kBreak : kGlue;
    }
    return glued;
}

// "/data/x", "\\server\share\x", "C:\data", "C:/data".
bool IsWholePath(const QString& line)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return !line.isEmpty() && (IsSeparator(line.at(0)) || drive.match(line).hasMatch());
}

QString WrapLine(const QString& line)
{
    if (IsWholePath(line))
        return Glued(line);
    QString wrapped;
    int from = 0;
    while (from < line.size()) {
        const int open = line.indexOf(QLatin1Char('"'), from);
        const int close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            break;
        const QString quoted = line.mid(open + 1, close - open - 1);
        const bool isPath = std::any_of(quoted.begin(), quoted.end(), IsSeparator);
        wrapped += line.mid(from, open + 1 - from);
        wrapped += isPath ? Glued(quoted) : quoted;
        wrapped += QLatin1Char('"');
        from = close + 1;
    }
    return wrapped + line.mid(from);
}

} // namespace

QString WrapPathsAtSeparators(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = WrapLine(line);
    return lines.join(QLatin1Char('\n'));
}
