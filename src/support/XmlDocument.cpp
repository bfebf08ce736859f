#include "support/XmlDocument.h"

#include "support/FileSystem.h"
#include "support/TextEncoding.h"
#include "support/XmlWellFormed.h"

#include <QByteArray>
#include <QVector>

#include <new>
#include <string>
#include <utility>

namespace {

// Everything the file holds is kept as a node, and line ends stay as they were, so that a
// document saved without changes comes back as close to byte for byte as pugixml allows. The
// fragment mode is what keeps the line breaks between the declaration, the comments and the
// document element; the rules it relaxes hold already, as the well-formedness check passed.
constexpr unsigned int kParseOptions =
    (pugi::parse_full | pugi::parse_ws_pcdata | pugi::parse_fragment) & ~pugi::parse_eol;

// Raw output: the loaded whitespace nodes are the layout; the loaded declaration, if any, is
// the only one.
constexpr unsigned int kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

class ByteArrayWriter : public pugi::xml_writer {
public:
    explicit ByteArrayWriter(QByteArray& bytes) : m_bytes(bytes) {}
    void write(const void* data, size_t size) override
    {
        m_bytes.append(static_cast<const char*>(data), static_cast<int>(size));
    }

private:
    QByteArray& m_bytes;
};

using FileEncoding = CXmlDocumentWrapper::FileEncoding;

// An entity reference that the XML library would not expand ("&lib;", declared in the
// document's DTD) is held as these two private-use characters around its name, so that it
// survives the parse and the save unchanged and reads back as its reference text.
const QByteArray kEntityOpen = QByteArrayLiteral("\xF3\xB0\x80\x81");   // U+F0001
const QByteArray kEntityClose = QByteArrayLiteral("\xF3\xB0\x80\x82");  // U+F0002

bool IsPredefinedEntity(const QByteArray& name)
{
    return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

bool IsEntityNameByte(char c, bool first)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80)
        return true;
    return !first && ((u >= '0' && u <= '9') || u == '-' || u == '.');
}

// Replaces every reference to an entity other than the five predefined ones by its held
// form. False when the text already holds one of the holding characters and a reference
// would have to be held: the two could not be told apart on saving.
bool HoldEntityReferences(QByteArray& utf8)
{
    const bool markersPresent = utf8.contains(kEntityOpen) || utf8.contains(kEntityClose);
    QByteArray out;
    int copied = 0;
    for (int amp = utf8.indexOf('&'); amp >= 0; amp = utf8.indexOf('&', amp + 1)) {
        int end = amp + 1;
        while (end < utf8.size() && IsEntityNameByte(utf8.at(end), end == amp + 1))
            ++end;
        if (end == amp + 1 || end >= utf8.size() || utf8.at(end) != ';')
            continue;
        const QByteArray name = utf8.mid(amp + 1, end - amp - 1);
        if (IsPredefinedEntity(name))
            continue;
        if (markersPresent)
            return false;
        out += utf8.mid(copied, amp - copied) + kEntityOpen + name + kEntityClose;
        copied = end + 1;
    }
    if (copied > 0)
        utf8 = out + utf8.mid(copied);
    return true;
}

void RestoreEntityReferences(QByteArray& utf8)
{
    if (!utf8.contains(kEntityOpen))
        return;
    utf8.replace(kEntityOpen, "&");
    utf8.replace(kEntityClose, ";");
}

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
// XML library reads such a file as UTF-8, and so does this wrapper.
bool IsUnicodeFormName(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return IsUtf8Name(name) || lower.startsWith("utf-16") || lower.startsWith("utf-32")
           || lower == "ucs-2" || lower == "ucs-4" || lower == "iso-10646-ucs-2";
}

struct DetectedEncoding {
    FileEncoding encoding = FileEncoding::Utf8;
    int byteOrderMarkLength = 0;
    QByteArray name;  // for FileEncoding::Named
};

DetectedEncoding DetectEncoding(const QByteArray& bytes)
{
    struct Signature {
        const char* bytes;
        int length;
        FileEncoding encoding;
        bool isByteOrderMark;
    };
    // Longer signatures first: a UTF-32 mark begins like a UTF-16 one.
    static const Signature kSignatures[] = {
        {"\xEF\xBB\xBF", 3, FileEncoding::Utf8, true},
        {"\xFF\xFE\x00\x00", 4, FileEncoding::Utf32Le, true},
        {"\x00\x00\xFE\xFF", 4, FileEncoding::Utf32Be, true},
        {"\xFF\xFE", 2, FileEncoding::Utf16Le, true},
        {"\xFE\xFF", 2, FileEncoding::Utf16Be, true},
        {"\x00\x00\x00\x3C", 4, FileEncoding::Utf32Be, false},
        {"\x3C\x00\x00\x00", 4, FileEncoding::Utf32Le, false},
        {"\x00\x3C\x00\x3F", 4, FileEncoding::Utf16Be, false},
        {"\x3C\x00\x3F\x00", 4, FileEncoding::Utf16Le, false},
    };
    for (const Signature& signature : kSignatures) {
        if (bytes.startsWith(QByteArray::fromRawData(signature.bytes, signature.length)))
            return {signature.encoding, signature.isByteOrderMark ? signature.length : 0, {}};
    }
    const QByteArray declared = DeclaredEncoding(bytes);
    if (declared.isEmpty() || IsUnicodeFormName(declared))
        return {};
    return {FileEncoding::Named, 0, declared};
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

bool IsBigEndian(FileEncoding encoding)
{
    return encoding == FileEncoding::Utf16Be || encoding == FileEncoding::Utf32Be;
}

// The file's text (byte-order mark removed) as UTF-8. False when it is not valid in its
// encoding or the encoding is unknown.
bool FileBytesToUtf8(const QByteArray& bytes, FileEncoding encoding, const QByteArray& name,
                     QByteArray& utf8)
{
    switch (encoding) {
    case FileEncoding::Utf8:
        utf8 = bytes;
        return true;
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be: {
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
    case FileEncoding::Utf32Le:
    case FileEncoding::Utf32Be: {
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
    case FileEncoding::Named: {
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
bool Utf8ToFileBytes(const QByteArray& utf8, FileEncoding encoding, const QByteArray& name,
                     QByteArray& bytes)
{
    switch (encoding) {
    case FileEncoding::Utf8:
        bytes = utf8;
        return true;
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be: {
        const QString text = QString::fromUtf8(utf8);
        bytes.clear();
        bytes.reserve(text.size() * 2);
        for (const QChar c : text)
            AppendUnit(bytes, c.unicode(), 2, IsBigEndian(encoding));
        return true;
    }
    case FileEncoding::Utf32Le:
    case FileEncoding::Utf32Be: {
        bytes.clear();
        for (const uint code : QString::fromUtf8(utf8).toUcs4())
            AppendUnit(bytes, code, 4, IsBigEndian(encoding));
        return true;
    }
    case FileEncoding::Named:
        return EncodeWithReferences(QString::fromUtf8(utf8), CTextEncoding(name), bytes);
    }
    return false;
}

QByteArray ByteOrderMark(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case FileEncoding::Utf16Le:
        return QByteArrayLiteral("\xFF\xFE");
    case FileEncoding::Utf16Be:
        return QByteArrayLiteral("\xFE\xFF");
    case FileEncoding::Utf32Le:
        return QByteArray("\xFF\xFE\x00\x00", 4);
    case FileEncoding::Utf32Be:
        return QByteArray("\x00\x00\xFE\xFF", 4);
    case FileEncoding::Named:
        break;
    }
    return QByteArray();
}

// The text of the node and of its descendants in document order; a walk without recursion,
// so a deeply nested file cannot exhaust the stack.
std::string CollectText(const pugi::xml_node& root)
{
    if (root.type() == pugi::node_pcdata || root.type() == pugi::node_cdata)
        return root.value();
    std::string text;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
    return text;
}

} // namespace

CXmlDocumentWrapper::CXmlDocumentWrapper() = default;

CXmlDocumentWrapper::~CXmlDocumentWrapper() = default;

bool CXmlDocumentWrapper::IsValid() const
{
    return true;
}

bool CXmlDocumentWrapper::LoadFile(const NativePath& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) {
        LoadBytes(QByteArray());  // no earlier document stays loaded
        return false;
    }
    return LoadBytes(std::move(bytes));
}

bool CXmlDocumentWrapper::LoadBytes(QByteArray bytes)
{
    m_document.reset();
    m_text.clear();
    m_fileEncoding = FileEncoding::Utf8;
    m_encodingName.clear();
    m_hasByteOrderMark = false;

    // The document is always parsed from UTF-8, so that every encoding, also those the XML
    // library does not know, is read and saved the same way.
    const DetectedEncoding detected = DetectEncoding(bytes);
    QByteArray utf8;
    const bool decoded = FileBytesToUtf8(bytes.mid(detected.byteOrderMarkLength),
                                         detected.encoding, detected.name, utf8);
    // The text of a UTF-8 file may still share the file's bytes; held alone, it is parsed in
    // place, and a large document is not copied once more.
    bytes.clear();
    if (!decoded || !IsWellFormedXml(utf8) || !HoldEntityReferences(utf8))
        return false;

    m_text.swap(utf8);
    // With the terminating zero that every QByteArray holds, pugixml reads the last character
    // as text; without it, that character would give way to its own terminator.
    const pugi::xml_parse_result result = m_document.load_buffer_inplace(
        m_text.data(), static_cast<size_t>(m_text.size()) + 1, kParseOptions, pugi::encoding_utf8);
    if (!result) {
        m_document.reset();
        m_text.clear();
        return false;
    }
    m_fileEncoding = detected.encoding;
    m_encodingName = detected.name;
    m_hasByteOrderMark = detected.byteOrderMarkLength > 0;
    return true;
}

bool CXmlDocumentWrapper::SaveFile(const NativePath& path) const
{
    if (path.IsEmpty())
        return false;

    QByteArray bytes;
    try {
        QByteArray utf8;
        ByteArrayWriter writer(utf8);
        m_document.save(writer, PUGIXML_TEXT(""), kSaveFlags, pugi::encoding_utf8);
        RestoreEntityReferences(utf8);
        if (!Utf8ToFileBytes(utf8, m_fileEncoding, m_encodingName, bytes))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_hasByteOrderMark)
        bytes.prepend(ByteOrderMark(m_fileEncoding));

    return WriteFileReplacing(path, bytes);
}

pugi::xml_node CXmlDocumentWrapper::RootNode() const
{
    return m_document.document_element();
}

CXmlNodeWrapper::CXmlNodeWrapper(pugi::xml_node node) : m_node(node) {}

bool CXmlNodeWrapper::IsValid() const
{
    return static_cast<bool>(m_node);
}

pugi::xml_node CXmlNodeWrapper::SelectNode(const QString& query) const
{
    const CXmlNodeList nodes = SelectNodes(query);
    return nodes.empty() ? pugi::xml_node() : nodes.front();
}

CXmlNodeList CXmlNodeWrapper::SelectNodes(const QString& query) const
{
    CXmlNodeList nodes;
    if (!m_node || query.isEmpty())
        return nodes;
    try {
        const std::string text = query.toStdString();
        pugi::xpath_node_set matches = m_node.select_nodes(text.c_str());
        matches.sort();
        for (const pugi::xpath_node& match : matches) {
            if (match.node())
                nodes.push_back(match.node());
        }
    } catch (const pugi::xpath_exception&) {
        nodes.clear();
    } catch (const std::bad_alloc&) {
        nodes.clear();
    }
    return nodes;
}

QString CXmlNodeWrapper::GetText() const
{
    if (!m_node)
        return QString();
    QByteArray text = QByteArray::fromStdString(CollectText(m_node));
    RestoreEntityReferences(text);
    return QString::fromUtf8(text);
}

void CXmlNodeWrapper::SetText(const QString& text)
{
    if (!m_node)
        return;
    const std::string value = text.toStdString();
    if (m_node.type() == pugi::node_pcdata || m_node.type() == pugi::node_cdata) {
        m_node.set_value(value.c_str());
        return;
    }
    if (m_node.type() != pugi::node_element)
        return;
    m_node.remove_children();
    m_node.append_child(pugi::node_pcdata).set_value(value.c_str());
}
