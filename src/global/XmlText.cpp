/*
 * Escapes one text value for a double-quoted XML attribute in a single pass over its UTF-16 units,
 * so that the result is plain ASCII whatever the text holds.
 */
#include "global/XmlText.h"

namespace {

void AppendReference(QByteArray& out, uint codePoint)
{
    out += "&#";
    out += QByteArray::number(codePoint);
    out += ';';
}

bool IsForbiddenControl(ushort unit)
{
    return unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D;
}

} // namespace

QByteArray XmlAttributeValue(const QString& value)
{
    constexpr uint kReplacement = 0xFFFD;
    QByteArray out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const ushort unit = value.at(i).unicode();
        switch (unit) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        default: break;
        }
        // Controls are tested before the ASCII branch, which would otherwise write them raw.
        if (IsForbiddenControl(unit)) {
            AppendReference(out, kReplacement);
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < value.size()
                   && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            // The units D83D DE00 join to U+1F600, written as decimal 128512; skipping the low
            // half keeps the next round from taking it for a lone surrogate.
            AppendReference(out, QChar::surrogateToUcs4(unit, value.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF) {
            AppendReference(out, kReplacement);
        } else {
            AppendReference(out, unit);
        }
    }
    return out;
}
