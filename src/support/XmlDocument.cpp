#include "support/XmlDocument.h"

#include "support/FileSystem.h"
#include "support/XmlEncoding.h"
#include "support/XmlWellFormed.h"

#include <QByteArray>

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

bool CXmlDocumentWrapper::LoadFile(const NativePath& path, const CStopToken& stop)
{
    QByteArray bytes;
    m_readRefusal = ErrorRecord();
    if (!ReadWholeFile(path, bytes, &m_readRefusal, stop)) {
        LoadBytes(QByteArray());  // no earlier document stays loaded
        return false;
    }
    return LoadBytes(std::move(bytes));
}

bool CXmlDocumentWrapper::LoadBytes(QByteArray bytes)
{
    m_document.reset();
    m_text.clear();
    m_form = XmlFileForm();

    // The document is always parsed from UTF-8, so that every encoding, also those the XML
    // library does not know, is read and saved the same way. A UTF-8 file's text is its bytes,
    // parsed in place: a large document is not copied once more.
    QByteArray utf8;
    XmlFileForm form;
    if (!XmlFileToUtf8(std::move(bytes), utf8, form) || !IsWellFormedXml(utf8)
        || !HoldEntityReferences(utf8))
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
    m_form = form;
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
        if (!Utf8ToXmlFile(utf8, m_form, bytes))
            return false;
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
