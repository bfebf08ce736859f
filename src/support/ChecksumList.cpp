/*
 * Reads and writes checksum lists in the sha256sum form. ParseChecksumList() cuts each line at
 * fixed places, checks the parts and undoes the escapes that ChecksumListLine() puts in, so a path
 * survives the way out and back byte for byte.
 */
#include "support/ChecksumList.h"

#include <QList>

namespace {

constexpr int kDigestLength = 64;

bool IsHexDigest(const QByteArray& text)
{
    if (text.size() != kDigestLength)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The name behind a backslash-led line: "\\" is a backslash, "\n" a line feed, "\r" a
// carriage return. False for any other escape.
bool Unescape(const QByteArray& escaped, QByteArray& name)
{
    name.clear();
    for (int i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) != '\\') {
            name += escaped.at(i);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the name is refused.
        if (++i == escaped.size())
            return false;
        switch (escaped.at(i)) {
        case '\\': name += '\\'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

std::vector<ChecksumListEntry> ParseChecksumList(const QByteArray& text,
                                                 std::vector<int>& badLines)
{
    std::vector<ChecksumListEntry> entries;
    const QList<QByteArray> lines = text.split('\n');
    for (int number = 1; number <= lines.size(); ++number) {
        QByteArray line = lines.at(number - 1);
        // A list saved with CRLF line ends is read too; a carriage return that belongs to a name
        // comes escaped in a well-formed line.
        if (line.endsWith('\r'))
            line.chop(1);
        // The text after the last line feed is empty and is skipped here as well. Blank lines
        // still count in `number`.
        if (line.isEmpty())
            continue;
        // The leading backslash has to go before the line is cut, or the digest and the name would
        // be taken one byte too far left.
        const bool escaped = line.startsWith('\\');
        if (escaped)
            line.remove(0, 1);
        ChecksumListEntry entry;
        entry.hexDigest = line.left(kDigestLength).toLower();
        entry.line = number;
        // The digest fills bytes 0 to 63 and the separator 64 and 65, so the name starts at 66. A
        // shorter line gives empty parts and ends up in `badLines`.
        const QByteArray separator = line.mid(kDigestLength, 2);
        const QByteArray name = line.mid(kDigestLength + 2);
        bool formed = IsHexDigest(line.left(kDigestLength))
                      && (separator == "  " || separator == " *") && !name.isEmpty();
        if (formed && escaped)
            formed = Unescape(name, entry.path);
        else
            entry.path = name;
        if (formed)
            entries.push_back(entry);
        else
            badLines.push_back(number);
    }
    return entries;
}

QByteArray ChecksumListLine(const QByteArray& hexDigest, const QByteArray& path)
{
    QByteArray escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    // Each escape makes two bytes of one, so a differing size means that something was escaped:
    // a\b has 3 bytes and becomes a\\b with 4.
    const bool needsEscape = escaped.size() != path.size();
    return (needsEscape ? QByteArray("\\") : QByteArray()) + hexDigest + "  " + escaped + '\n';
}
