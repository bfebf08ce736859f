#include "support/XmlDocument.h"

#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"
#include "support/XmlCharacterData.h"
#include "support/XmlEncoding.h"
#include "support/XmlWellFormed.h"

#include <QByteArray>

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

// Everything the file holds is kept as a node, as it is written: line ends, references and
// attribute values stay as they stand in the file, so that a document saved without changes
// comes back as close to byte for byte as pugixml allows, and a reference of any kind (to a
// character, to a predefined entity, to an entity of the document's DTD) is saved as the
// reference it was. A text is resolved when it is read and escaped when it is set
// (support/XmlCharacterData.h). The fragment mode is what keeps the line breaks between the
// declaration, the comments and the document element; the rules it relaxes hold already, as
// the well-formedness check passed.
constexpr unsigned int kParseOptions =
    (pugi::parse_full | pugi::parse_ws_pcdata | pugi::parse_fragment)
    & ~(pugi::parse_eol | pugi::parse_escapes | pugi::parse_wconv_attribute);

// Raw output of the held texts: the loaded whitespace nodes are the layout; the loaded
// declaration, if any, is the only one.
constexpr unsigned int kSaveFlags =
    pugi::format_raw | pugi::format_no_declaration | pugi::format_no_escapes;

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

// The node after `node` in document order within `root`, or an empty node after the last; a
// walk without recursion, so a deeply nested file cannot exhaust the stack.
pugi::xml_node NextInDocumentOrder(const pugi::xml_node& node, const pugi::xml_node& root)
{
    if (node.first_child())
        return node.first_child();
    pugi::xml_node at = node;
    while (at != root && !at.next_sibling())
        at = at.parent();
    return at == root ? pugi::xml_node() : at.next_sibling();
}

// pugixml writes every attribute value between double quotes, so a double quote that stood
// within single quotes is held as its reference instead, which reads the same.
void HoldQuotesOfAttributeValues(const pugi::xml_node& root)
{
    for (pugi::xml_node node = root; node; node = NextInDocumentOrder(node, root)) {
        for (pugi::xml_attribute attribute : node.attributes()) {
            if (std::strchr(attribute.value(), '"'))
                attribute.set_value(
                    QByteArray(attribute.value()).replace('"', "&quot;").constData());
        }
    }
}

QByteArray TextOf(const pugi::xml_node& node)
{
    const char* value = node.value();
    if (node.type() == pugi::node_cdata)
        return QByteArray(value);
    return ResolvedXmlText(value, value + std::strlen(value));
}

// The text of the node and of its descendants in document order.
QByteArray CollectText(const pugi::xml_node& root)
{
    QByteArray text;
    for (pugi::xml_node node = root; node; node = NextInDocumentOrder(node, root)) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += TextOf(node);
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
    if (!XmlFileToUtf8(std::move(bytes), utf8, form) || !IsWellFormedXml(utf8))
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
    HoldQuotesOfAttributeValues(m_document);
    m_form = form;
    return true;
}

bool CXmlDocumentWrapper::SaveFile(const NativePath& path, ErrorRecord* failure,
                                   ReplacingFlush flush) const
{
    if (path.IsEmpty())
        return false;

    QByteArray bytes;
    try {
        QByteArray utf8;
        ByteArrayWriter writer(utf8);
        m_document.save(writer, PUGIXML_TEXT(""), kSaveFlags, pugi::encoding_utf8);
        if (!Utf8ToXmlFile(utf8, m_form, bytes))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }

    return WriteFileReplacing(path, bytes, failure, flush);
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
    return QString::fromUtf8(CollectText(m_node));
}

QString CXmlNodeWrapper::GetAttribute(const char* name) const
{
    const char* value = m_node.attribute(name).value();
    return QString::fromUtf8(
        ResolvedXmlText(value, value + std::strlen(value), XmlTextKind::AttributeValue));
}

void CXmlNodeWrapper::SetText(const QString& text)
{
    if (!m_node)
        return;
    if (m_node.type() == pugi::node_cdata) {
        m_node.set_value(text.toUtf8().constData());
        return;
    }
    const QByteArray value = EscapedXmlCharacterData(text);
    if (m_node.type() == pugi::node_pcdata) {
        m_node.set_value(value.constData());
        return;
    }
    if (m_node.type() != pugi::node_element)
        return;
    m_node.remove_children();
    m_node.append_child(pugi::node_pcdata).set_value(value.constData());
}
