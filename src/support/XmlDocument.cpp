#include "support/XmlDocument.h"

#include "support/FileSystem.h"

#include <QByteArray>

#include <new>
#include <string>

namespace {

// Everything the file holds is kept as a node, and line ends stay as they were, so that a
// document saved without changes comes back as close to byte for byte as pugixml allows. The
// fragment mode is what keeps the line breaks between the declaration, the comments and the
// document element; the rules it relaxes are checked by HasOneDocumentElement.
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

bool IsWhitespace(const pugi::char_t* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// What a parse outside the fragment mode demands: one element at the top, nothing but
// whitespace, comments, instructions and the prologue beside it.
bool HasOneDocumentElement(const pugi::xml_document& document)
{
    int elements = 0;
    bool first = true;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
            if (!IsWhitespace(node.value()))
                return false;
            break;
        case pugi::node_cdata:
            return false;
        case pugi::node_declaration:
            if (!first)
                return false;
            break;
        case pugi::node_doctype:
            if (elements > 0)
                return false;
            break;
        default:
            break;
        }
        first = false;
    }
    return elements == 1;
}

bool StartsWithByteOrderMark(const QByteArray& bytes, pugi::xml_encoding encoding)
{
    switch (encoding) {
    case pugi::encoding_utf8:
        return bytes.startsWith("\xEF\xBB\xBF");
    case pugi::encoding_utf16_le:
        return bytes.startsWith("\xFF\xFE");
    case pugi::encoding_utf16_be:
        return bytes.startsWith("\xFE\xFF");
    case pugi::encoding_utf32_le:
        return bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4));
    case pugi::encoding_utf32_be:
        return bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
    default:
        return false;
    }
}

// ISO-8859-1 from the UTF-8 that pugixml writes; a character beyond U+00FF becomes a
// character reference instead of the '?' that pugixml would put in its place.
QByteArray Utf8ToLatin1WithReferences(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (code <= 0xFF)
            out.append(static_cast<char>(code));
        else
            out.append("&#" + QByteArray::number(code) + ';');
    }
    return out;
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

bool CXmlDocumentWrapper::LoadFile(const QString& path)
{
    m_document.reset();
    m_encoding = pugi::encoding_auto;
    m_hasByteOrderMark = false;

    QByteArray bytes;
    if (!ReadWholeFile(path, bytes))
        return false;

    const pugi::xml_parse_result result =
        m_document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), kParseOptions);
    if (!result || !HasOneDocumentElement(m_document)) {
        m_document.reset();
        return false;
    }
    m_encoding = result.encoding;
    m_hasByteOrderMark = StartsWithByteOrderMark(bytes, m_encoding);
    return true;
}

bool CXmlDocumentWrapper::SaveFile(const QString& path) const
{
    if (path.isEmpty())
        return false;

    QByteArray bytes;
    try {
        ByteArrayWriter writer(bytes);
        const unsigned int flags = kSaveFlags | (m_hasByteOrderMark ? pugi::format_write_bom : 0u);
        if (m_encoding == pugi::encoding_latin1) {
            QByteArray utf8;
            ByteArrayWriter utf8Writer(utf8);
            m_document.save(utf8Writer, PUGIXML_TEXT(""), flags & ~pugi::format_write_bom,
                            pugi::encoding_utf8);
            bytes = Utf8ToLatin1WithReferences(utf8);
        } else {
            const pugi::xml_encoding encoding =
                m_encoding == pugi::encoding_auto ? pugi::encoding_utf8 : m_encoding;
            m_document.save(writer, PUGIXML_TEXT(""), flags, encoding);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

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
    return QString::fromStdString(CollectText(m_node));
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
