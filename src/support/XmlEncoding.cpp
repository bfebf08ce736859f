#include "support/XmlEncoding.h"

#include "support/TextEncoding.h"

#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The stateless encodings whose bytes this system writes back exactly, each by its name and the
// aliases of the IANA registry: a document in one of them decodes character by character, and
// a character set into it encodes alone, so every byte that was not changed is written as it
// was read. Shift sequences (ISO-2022-KR, HZ-GB-2312, UTF-7), encodings that map some bytes to
// nothing (ISCII) and any name not listed here are refused, whatever a codec would accept.
struct AllowedEncoding {
    const char* codecName;
    const char* names;  // separated by spaces, compared without letter case
};

const AllowedEncoding kAllowedEncodings[] = {
    {"US-ASCII", "US-ASCII ANSI_X3.4-1968 ANSI_X3.4-1986 ISO646-US us IBM367 cp367 csASCII"},
    {"ISO-8859-1", "ISO-8859-1 ISO_8859-1 ISO_8859-1:1987 iso-ir-100 latin1 l1 IBM819 CP819 csISOLatin1"},
    {"ISO-8859-2", "ISO-8859-2 ISO_8859-2 ISO_8859-2:1987 iso-ir-101 latin2 l2 csISOLatin2"},
    {"ISO-8859-3", "ISO-8859-3 ISO_8859-3 ISO_8859-3:1988 iso-ir-109 latin3 l3 csISOLatin3"},
    {"ISO-8859-4", "ISO-8859-4 ISO_8859-4 ISO_8859-4:1988 iso-ir-110 latin4 l4 csISOLatin4"},
    {"ISO-8859-5", "ISO-8859-5 ISO_8859-5 ISO_8859-5:1988 iso-ir-144 cyrillic csISOLatinCyrillic"},
    {"ISO-8859-6", "ISO-8859-6 ISO_8859-6 ISO_8859-6:1987 iso-ir-127 ECMA-114 ASMO-708 arabic csISOLatinArabic"},
    {"ISO-8859-7", "ISO-8859-7 ISO_8859-7 ISO_8859-7:1987 iso-ir-126 ELOT_928 ECMA-118 greek greek8 csISOLatinGreek"},
    {"ISO-8859-8", "ISO-8859-8 ISO_8859-8 ISO_8859-8:1988 iso-ir-138 hebrew csISOLatinHebrew"},
    {"ISO-8859-9", "ISO-8859-9 ISO_8859-9 ISO_8859-9:1989 iso-ir-148 latin5 l5 csISOLatin5"},
    {"ISO-8859-10", "ISO-8859-10 ISO_8859-10:1992 iso-ir-157 latin6 l6 csISOLatin6"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14 ISO_8859-14 ISO_8859-14:1998 iso-ir-199 latin8 l8 iso-celtic"},
    {"ISO-8859-15", "ISO-8859-15 ISO_8859-15 Latin-9"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"KOI8-R", "KOI8-R csKOI8R"},
    {"KOI8-U", "KOI8-U"},
    {"Shift_JIS", "Shift_JIS MS_Kanji csShiftJIS"},
    {"EUC-JP", "EUC-JP Extended_UNIX_Code_Packed_Format_for_Japanese csEUCPkdFmtJapanese"},
    {"EUC-KR", "EUC-KR csEUCKR"},
    {"GBK", "GBK CP936 MS936 windows-936"},
    {"GB2312", "GB2312 csGB2312"},
    {"Big5", "Big5 csBig5"},
};

// The codec name of an allowed encoding of that declared name; empty for any other name.
QByteArray AllowedCodecName(const QByteArray& declared)
{
    for (const AllowedEncoding& allowed : kAllowedEncodings) {
        for (const QByteArray& name : QByteArray(allowed.names).split(' ')) {
            if (name.compare(declared, Qt::CaseInsensitive) == 0)
                return allowed.codecName;
        }
    }
    return QByteArray();
}

// The names that a document's declaration may give for the form its signature shows.
bool NamesForm(const QByteArray& declared, XmlFileEncoding encoding)
{
    const auto is = [&](const char* name) {
        return declared.compare(name, Qt::CaseInsensitive) == 0;
    };
    switch (encoding) {
    case XmlFileEncoding::Utf8:
        return is("UTF-8");
    case XmlFileEncoding::Utf16Le:
        return is("UTF-16") || is("UTF-16LE") || is("ISO-10646-UCS-2");
    case XmlFileEncoding::Utf16Be:
        return is("UTF-16") || is("UTF-16BE") || is("ISO-10646-UCS-2");
    case XmlFileEncoding::Utf32Le:
        return is("UTF-32") || is("UTF-32LE") || is("ISO-10646-UCS-4");
    case XmlFileEncoding::Utf32Be:
        return is("UTF-32") || is("UTF-32BE") || is("ISO-10646-UCS-4");
    case XmlFileEncoding::Named:
        break;
    }
    return false;
}

// The XML declaration at the start of a text, read by the rules of XML 1.0:
//   '<?xml' S 'version' Eq VersionNum (S 'encoding' Eq EncName)? (S 'standalone' Eq
//   ('yes' | 'no'))? S? '?>', each value in single or double quotes.
class XmlDeclarationReader {
public:
    explicit XmlDeclarationReader(const QByteArray& text) : m_text(text) {}

    // Whether the text begins with a declaration: "<?xml" and white space. Anything else there
    // ("<?xml-stylesheet", "<?xmlfoo") is a processing instruction, or not XML at all.
    bool HasDeclaration() const
    {
        return m_text.startsWith("<?xml") && m_text.size() > 5 && IsSpace(m_text.at(5));
    }

    // False when the declaration breaks the rules; `encoding` is then unspecified, and empty
    // when the declaration names none.
    bool Read(QByteArray& encoding)
    {
        encoding.clear();
        m_at = 5;
        QByteArray version;
        if (!Value("version", version) || !IsVersionNumber(version))
            return false;
        int before = m_at;
        if (SkipSpace() && Take("encoding")) {
            m_at = before;
            if (!Value("encoding", encoding) || !IsEncodingName(encoding))
                return false;
        } else {
            m_at = before;
        }
        before = m_at;
        if (SkipSpace() && Take("standalone")) {
            m_at = before;
            QByteArray standalone;
            if (!Value("standalone", standalone) || (standalone != "yes" && standalone != "no"))
                return false;
        } else {
            m_at = before;
        }
        SkipSpace();
        return Take("?>");
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // '1.' [0-9]+
    static bool IsVersionNumber(const QByteArray& version)
    {
        return version.size() > 2 && version.startsWith("1.")
               && std::all_of(version.begin() + 2, version.end(), IsDigit);
    }

    // [A-Za-z] ([A-Za-z0-9._] | '-')*
    static bool IsEncodingName(const QByteArray& name)
    {
        return !name.isEmpty() && IsLetter(name.at(0))
               && std::all_of(name.begin() + 1, name.end(), [](char c) {
                      return IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-';
                  });
    }

    bool SkipSpace()
    {
        const int start = m_at;
        while (m_at < m_text.size() && IsSpace(m_text.at(m_at)))
            ++m_at;
        return m_at > start;
    }

    bool Take(const char* literal)
    {
        const int length = static_cast<int>(std::strlen(literal));
        if (m_text.size() - m_at < length
            || std::memcmp(m_text.constData() + m_at, literal, static_cast<size_t>(length)) != 0)
            return false;
        m_at += length;
        return true;
    }

    // S name Eq quoted-value
    bool Value(const char* name, QByteArray& value)
    {
        if (!SkipSpace() || !Take(name))
            return false;
        SkipSpace();
        if (!Take("="))
            return false;
        SkipSpace();
        if (m_at >= m_text.size() || (m_text.at(m_at) != '"' && m_text.at(m_at) != '\''))
            return false;
        const int close = m_text.indexOf(m_text.at(m_at), m_at + 1);
        if (close < 0)
            return false;
        value = m_text.mid(m_at + 1, close - m_at - 1);
        m_at = close + 1;
        return true;
    }

    const QByteArray& m_text;
    int m_at = 0;
};

// The encoding that a text's declaration names, empty when it has no declaration or names
// none; false when the declaration breaks the rules.
bool DeclaredEncoding(const QByteArray& text, QByteArray& encoding)
{
    XmlDeclarationReader reader(text);
    encoding.clear();
    return !reader.HasDeclaration() || reader.Read(encoding);
}

struct Signature {
    XmlFileEncoding encoding = XmlFileEncoding::Utf8;
    int byteOrderMarkLength = 0;
};

// The form that a file's first bytes show: a byte-order mark, or the first characters "<?" of
// a UTF-16 or UTF-32 file without one; UTF-8 (or an 8-bit encoding that a declaration names)
// for anything else.
Signature SignatureOf(const QByteArray& bytes)
{
    struct Known {
        const char* bytes;
        int length;
        XmlFileEncoding encoding;
        bool isByteOrderMark;
    };
    // Longer signatures first: a UTF-32 mark begins like a UTF-16 one.
    static const Known kSignatures[] = {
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
    for (const Known& known : kSignatures) {
        if (bytes.startsWith(QByteArray::fromRawData(known.bytes, known.length)))
            return {known.encoding, known.isByteOrderMark ? known.length : 0};
    }
    return {};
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
        // Only bytes that the text encodes to again are written back exactly.
        const CTextEncoding codec(name);
        QString text;
        if (!codec.Decode(bytes, text) || !codec.EncodesTo(text, bytes))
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
    const Signature signature = SignatureOf(bytes);
    XmlFileForm found;
    found.encoding = signature.encoding;
    found.hasByteOrderMark = signature.byteOrderMarkLength > 0;
    QByteArray declared;
    if (signature.encoding == XmlFileEncoding::Utf8) {
        // The declaration is ASCII in every encoding allowed here, so it is read from the
        // bytes before they are decoded.
        utf8 = std::move(bytes);
        if (found.hasByteOrderMark)
            utf8.remove(0, signature.byteOrderMarkLength);
        if (!DeclaredEncoding(utf8, declared))
            return false;
        if (!declared.isEmpty() && !NamesForm(declared, XmlFileEncoding::Utf8)) {
            // Only a file without a byte-order mark may be in an encoding other than UTF-8.
            found.encodingName = AllowedCodecName(declared);
            if (found.hasByteOrderMark || found.encodingName.isEmpty())
                return false;
            found.encoding = XmlFileEncoding::Named;
            const QByteArray fileBytes = std::move(utf8);
            if (!FileBytesToUtf8(fileBytes, found.encoding, found.encodingName, utf8))
                return false;
        }
    } else {
        if (!FileBytesToUtf8(bytes.mid(signature.byteOrderMarkLength), signature.encoding,
                             QByteArray(), utf8)
            || !DeclaredEncoding(utf8, declared)
            || (!declared.isEmpty() && !NamesForm(declared, signature.encoding)))
            return false;
    }
    // A conforming reader takes a second byte-order mark for a character before the document;
    // the bytes of a UTF-16 one are no UTF-8 at all, though expat, told the text is UTF-8,
    // would still switch to UTF-16 on them.
    if (utf8.startsWith("\xEF\xBB\xBF") || utf8.startsWith("\xFF\xFE") || utf8.startsWith("\xFE\xFF"))
        return false;
    form = found;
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
