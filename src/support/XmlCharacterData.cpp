/*
 * Converts between XML's written text and the text it stands for, in one pass over UTF-8 bytes
 * each way. Bytes of multi-byte characters never equal ASCII markup, so single bytes can be
 * compared. What a reference yields is not scanned again: "&amp;lt;" resolves to "&lt;", not "<".
 * No state is kept between calls.
 */
#include "support/XmlCharacterData.h"

#include <algorithm>

namespace {

void AppendCodePoint(QByteArray& text, uint code)
{
    const char32_t character = static_cast<char32_t>(code);
    text += QString::fromUcs4(&character, 1).toUtf8();
}

// The text of the reference between `&` and `;`, appended to `text`.
void AppendReference(QByteArray& text, const QByteArray& reference)
{
    if (reference.startsWith('#')) {
        const bool hex = reference.size() > 1 && reference.at(1) == 'x';
        // "#x41" is read from offset 2 in base 16, "#65" from offset 1 in base 10; both give "A".
        AppendCodePoint(text, reference.mid(hex ? 2 : 1).toUInt(nullptr, hex ? 16 : 10));
        return;
    }
    static const struct {
        const char* name;
        char character;
    } kPredefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entity : kPredefined) {
        if (reference == entity.name) {
            text += entity.character;
            return;
        }
    }
    text += '&' + reference + ';';
}

bool IsXmlWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QByteArray ResolvedXmlText(const char* begin, const char* end, XmlTextKind kind)
{
    QByteArray text;
    text.reserve(static_cast<int>(end - begin));
    const char* p = begin;
    while (p < end) {
        if (*p == '&') {
            const char* semicolon = std::find(p, end, ';');
            AppendReference(text, QByteArray(p + 1, static_cast<int>(semicolon - p - 1)));
            p = std::min(semicolon + 1, end);
        } else if (kind == XmlTextKind::AttributeValue && IsXmlWhiteSpace(*p)) {
            // Only white space written as such gets here: "&#10;" went through the branch above
            // and stays a line feed.
            text += ' ';
            p += *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
        } else {
            // The byte at `p` starts no reference or white-space case, so `stop` lies beyond it
            // and the loop advances.
            const char* stop = std::find(p, end, '&');
            if (kind == XmlTextKind::AttributeValue)
                stop = std::find_if(p, stop, IsXmlWhiteSpace);
            text.append(p, static_cast<int>(stop - p));
            p = stop;
        }
    }
    return text;
}

QByteArray EscapedXmlCharacterData(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20
        // without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (u < 0x20 && c != '\t' && c != '\n')
            escaped += "&#" + QByteArray::number(u) + ';';
        else
            escaped += c;
    }
    return escaped;
}
