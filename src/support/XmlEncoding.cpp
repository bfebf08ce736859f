#include "support/XmlEncoding.h"

#include "support/TextEncoding.h"

#include <QString>
#include <QVector>

#include <utility>

namespace {

// The encoding named by the XML declaration at the start of an ASCII-compatible file; empty
// when there is no declaration or it names none.
QByteArray DeclaredEncoding(const QByteArray& bytes)
{
    if (!bytes.startsWith("<?xml"))
        return QByteArray();
    const int end = bytes.indexOf("?>");
    const QByteArray declaration = bytes.left(end < 0 ? 0 : end);
    const int key = declaration.indexOf("encoding");
    if (key < 0)
        return QByteArray();
    int i = key + 8;
    while (i < declaration.size() && (declaration.at(i) == ' ' || declaration.at(i) == '\t'
                                      || declaration.at(i) == '\r' || declaration.at(i) == '\n'
                                      || declaration.at(i) == '='))
        ++i;
    if (i >= declaration.size() || (declaration.at(i) != '"' && declaration.at(i) != '\''))
        return QByteArray();
    const int close = declaration.indexOf(declaration.at(i), i + 1);
    return close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1);
}

// What a name of UTF-16 or UTF-32 declares in a file whose bytes are ASCII-compatible: the
// XML library reads such a file as UTF-8, and so does this system.
bool IsUnicodeFormName(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return IsUtf8Name(name) || lower.startsWith("utf-16") || lower.startsWith("utf-32")
           || lower == "ucs-2" || lower == "ucs-4" || lower == "iso-10646-ucs-2";
}

struct DetectedEncoding {
    XmlFileEncoding encoding = XmlFileEncoding::Utf8;
    int byteOrderMarkLength = 0;
    QByteArray name;  // for XmlFileEncoding::Named
};

DetectedEncoding DetectEncoding(const QByteArray& bytes)
{
    struct Signature {
        const char* bytes;
        int length;
        XmlFileEncoding encoding;
        bool isByteOrderMark;
    };
    // Longer signatures first: a UTF-32 mark begins like a UTF-16 one.
    static const Signature kSignatures[] = {
        {"\xEF\xBB\xBF", 3, XmlFileEncoding::Utf8, true},
        {"\xFF\xFE\x00\x00", 4, XmlFileEncoding::Utf32Le, true},
        {"\x00\x00\xFE\xFF", 4, XmlFileEncoding::Utf32Be, true},
        {"\xFF\xFE", 2, XmlFileEncoding::Utf16Le, true},
        {"\xFE\xFF", 2, XmlFileEncoding::Utf16Be, true},
        {"\x00\x00\x00\x3C", 4, XmlFileEncoding::Utf32Be, false},
        {"\x3C\x00\x00\x00", 4, XmlFileEncoding::Utf32Le, false},
        {"\x00\x3C\x00\x3F", 4, XmlFileEncoding::Utf16Be, false},
        {"\x3C\x00\x3F\x00", 4, XmlFileEncoding::Utf16Le, false},
    };
    for (const Signature& signature : kSignatures) {
        if (bytes.startsWith(QByteArray::fromRawData(signature.bytes, signature.length)))
            return {signature.encoding, signature.isByteOrderMark ? signature.length : 0, {}};
    }
    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty() || IsUnicodeFormName(declared))
        return {};
    return {XmlFileEncoding::Named, 0, declared};
}

// Code units of `width` bytes in the given byte order; false when the bytes do not divide.
bool ReadUnits(const QByteArray& bytes, int width, bool bigEndian, QVector<uint>& units)
{
    if (bytes.size() % width != 0)
        return false;
    units.resize(bytes.size() / width);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int i = 0; i < units.size(); ++i) {
        uint unit = 0;
        for (int b = 0; b < width; ++b) {
            const int index = bigEndian ? b : width - 1 - b;
            unit = (unit << 8) | data[i * width + index];
        }
        units[i] = unit;
    }
    return true;
}

void AppendUnit(QByteArray& bytes, uint unit, int width, bool bigEndian)
{
    for (int b = 0; b < width; ++b) {
        const int shift = bigEndian ? 8 * (width - 1 - b) : 8 * b;
        bytes.append(static_cast<char>((unit >> shift) & 0xFF));
    }
}

bool IsBigEndian(XmlFileEncoding encoding)
{
    return encoding == XmlFileEncoding::Utf16Be || encoding == XmlFileEncoding::Utf32Be;
}

// The file's text (byte-order mark removed) as UTF-8. False when it is not valid in its
// encoding or the encoding is unknown.
bool FileBytesToUtf8(const QByteArray& bytes, XmlFileEncoding encoding, const QByteArray& name,
                     QByteArray& utf8)
{
    switch (encoding) {
    case XmlFileEncoding::Utf8:
        utf8 = bytes;
        return true;
    case XmlFileEncoding::Utf16Le:
    case XmlFileEncoding::Utf16Be: {
        QVector<uint> units;
        if (!ReadUnits(bytes, 2, IsBigEndian(encoding), units))
            return false;
        QString text;
        text.reserve(units.size());
        for (const uint unit : units)
            text.append(QChar(static_cast<ushort>(unit)));
        // A lone surrogate would reach the tree as "?".
        if (!text.isValidUtf16())
            return false;
        utf8 = text.toUtf8();
        return true;
    }
    case XmlFileEncoding::Utf32Le:
    case XmlFileEncoding::Utf32Be: {
        QVector<uint> units;
        if (!ReadUnits(bytes, 4, IsBigEndian(encoding), units))
            return false;
        QString text;
        text.reserve(units.size());
        for (const uint code : units) {
            if (code > 0x10FFFF || QChar::isSurrogate(code))
                return false;
            if (QChar::requiresSurrogates(code)) {
                text.append(QChar(QChar::highSurrogate(code)));
                text.append(QChar(QChar::lowSurrogate(code)));
            } else {
                text.append(QChar(static_cast<ushort>(code)));
            }
        }
        utf8 = text.toUtf8();
        return true;
    }
    case XmlFileEncoding::Named: {
        QString text;
        if (!CTextEncoding(name).Decode(bytes, text))
            return false;
        utf8 = text.toUtf8();
        return true;
    }
    }
    return false;
}

// `text` in the encoding, each character that the encoding lacks written as a character
// reference. Only text that this wrapper set can hold such a character, and it stands where a
// reference is allowed. False when even that does not give bytes that read back as intended.
bool EncodeWithReferences(const QString& text, const CTextEncoding& encoding, QByteArray& bytes)
{
    if (encoding.Encode(text, bytes))
        return true;
    bytes.clear();
    QString intended;
    intended.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                   && text.at(i + 1).isLowSurrogate()
                               ? 2
                               : 1;
        const QString character = text.mid(i, length);
        QByteArray encoded;
        if (character.at(0).unicode() < 0x80) {
            encoded = character.toLatin1();
        } else if (!encoding.Encode(character, encoded)) {
            const uint code = length == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                          : character.at(0).unicode();
            encoded = "&#" + QByteArray::number(code) + ';';
            intended += QString::fromLatin1(encoded);
            bytes += encoded;
            i += length - 1;
            continue;
        }
        intended += character;
        bytes += encoded;
        i += length - 1;
    }
    QString back;
    return encoding.Decode(bytes, back) && back == intended;
}

// UTF-8 text as the bytes of the file's encoding, without a byte-order mark.
bool Utf8ToFileBytes(const QByteArray& utf8, XmlFileEncoding encoding, const QByteArray& name,
                     QByteArray& bytes)
{
    switch (encoding) {
    case XmlFileEncoding::Utf8:
        bytes = utf8;
        return true;
    case XmlFileEncoding::Utf16Le:
    case XmlFileEncoding::Utf16Be: {
        const QString text = QString::fromUtf8(utf8);
        bytes.clear();
        bytes.reserve(text.size() * 2);
        for (const QChar c : text)
            AppendUnit(bytes, c.unicode(), 2, IsBigEndian(encoding));
        return true;
    }
    case XmlFileEncoding::Utf32Le:
    case XmlFileEncoding::Utf32Be: {
        bytes.clear();
        for (const uint code : QString::fromUtf8(utf8).toUcs4())
            AppendUnit(bytes, code, 4, IsBigEndian(encoding));
        return true;
    }
    case XmlFileEncoding::Named:
        return EncodeWithReferences(QString::fromUtf8(utf8), CTextEncoding(name), bytes);
    }
    return false;
}

QByteArray ByteOrderMark(XmlFileEncoding encoding)
{
    switch (encoding) {
    case XmlFileEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case XmlFileEncoding::Utf16Le:
        return QByteArrayLiteral("\xFF\xFE");
    case XmlFileEncoding::Utf16Be:
        return QByteArrayLiteral("\xFE\xFF");
    case XmlFileEncoding::Utf32Le:
        return QByteArray("\xFF\xFE\x00\x00", 4);
    case XmlFileEncoding::Utf32Be:
        return QByteArray("\x00\x00\xFE\xFF", 4);
    case XmlFileEncoding::Named:
        break;
    }
    return QByteArray();
}

} // namespace

bool XmlFileToUtf8(QByteArray bytes, QByteArray& utf8, XmlFileForm& form)
{
    const DetectedEncoding detected = DetectEncoding(bytes);
    if (detected.encoding == XmlFileEncoding::Utf8 && detected.byteOrderMarkLength == 0) {
        utf8 = std::move(bytes);
    } else if (!FileBytesToUtf8(bytes.mid(detected.byteOrderMarkLength), detected.encoding,
                                detected.name, utf8)) {
        return false;
    }
    form.encoding = detected.encoding;
    form.encodingName = detected.name;
    form.hasByteOrderMark = detected.byteOrderMarkLength > 0;
    return true;
}

bool Utf8ToXmlFile(const QByteArray& utf8, const XmlFileForm& form, QByteArray& bytes)
{
    if (!Utf8ToFileBytes(utf8, form.encoding, form.encodingName, bytes))
        return false;
    bytes.prepend(XmlByteOrderMark(form));
    return true;
}

QByteArray XmlByteOrderMark(const XmlFileForm& form)
{
    return form.hasByteOrderMark ? ByteOrderMark(form.encoding) : QByteArray();
}
