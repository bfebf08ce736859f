#include "support/XmlElementTexts.h"

#include "support/ExpatParser.h"
#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"
#include "support/XmlCharacterData.h"
#include "support/XmlWellFormed.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The largest view of the loaded text in what is saved: a QByteArray of Qt 5 holds less than
// 2 GiB.
constexpr qint64 kPieceSize = 1 << 30;

const char* Find(const char* from, const char* end, const char* text)
{
    const std::size_t length = std::strlen(text);
    const char* found = std::search(from, end, text, text + length);
    return found == end ? end : found + length;
}

// The text that well-formed element content holds, read as the tree reads it (see the header).
QByteArray ContentText(const char* p, const char* end)
{
    QByteArray text;
    while (p < end) {
        if (*p != '<') {
            const char* stop = std::find(p, end, '<');
            text += ResolvedXmlText(p, stop);
            p = stop;
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            const char* close = Find(p + 9, end, "]]>");
            text.append(p + 9, static_cast<int>(close - 3 - (p + 9)));
            p = close;
        } else if (std::strncmp(p, "<!--", 4) == 0) {
            p = Find(p + 4, end, "-->");
        } else if (std::strncmp(p, "<?", 2) == 0) {
            p = Find(p + 2, end, "?>");
        } else {
            // A tag: a '>' within a quoted attribute value does not end it.
            char quote = 0;
            for (++p; p < end; ++p) {
                if (quote) {
                    quote = *p == quote ? 0 : quote;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    ++p;
                    break;
                }
            }
        }
    }
    return text;
}

} // namespace

bool CXmlElementTexts::LoadFile(const NativePath& path, const QStringList& names,
                                const CStopToken& stop)
{
    QByteArray bytes;
    m_readRefusal = ErrorRecord();
    if (!ReadWholeFile(path, bytes, &m_readRefusal, stop)) {
        LoadBytes(QByteArray(), names);  // nothing of an earlier document stays
        return false;
    }
    return LoadBytes(std::move(bytes), names);
}

bool CXmlElementTexts::LoadBytes(QByteArray bytes, const QStringList& names)
{
    m_text.clear();
    m_form = XmlFileForm();
    m_elements.clear();
    m_names.clear();
    for (const QString& name : names)
        m_names.append(name.toUtf8());

    QByteArray utf8;
    XmlFileForm form;
    if (!XmlFileToUtf8(std::move(bytes), utf8, form) || !IsWellFormedXml(utf8))
        return false;

    CExpatParser parser;
    struct State {
        XML_Parser parser;
        const QList<QByteArray>& names;
        std::vector<Element>& elements;
        std::vector<std::size_t> open;  // the found elements not yet closed, innermost last

        int NameIndex(const XML_Char* name) const
        {
            for (int i = 0; i < names.size(); ++i) {
                if (std::strcmp(names.at(i).constData(), name) == 0)
                    return i;
            }
            return -1;
        }
    } state{parser.Get(), m_names, m_elements, {}};
    if (!parser.Get())
        return false;
    XML_SetUserData(parser.Get(), &state);
    XML_SetElementHandler(
        parser.Get(),
        [](void* data, const XML_Char* name, const XML_Char**) {
            State& s = *static_cast<State*>(data);
            const int index = s.NameIndex(name);
            if (index < 0)
                return;
            const qint64 begin = XML_GetCurrentByteIndex(s.parser);
            const qint64 end = begin + XML_GetCurrentByteCount(s.parser);
            s.open.push_back(s.elements.size());
            s.elements.push_back({index, begin, end, end, false, false, QByteArray()});
        },
        [](void* data, const XML_Char* name) {
            State& s = *static_cast<State*>(data);
            if (s.NameIndex(name) < 0)
                return;
            Element& element = s.elements[s.open.back()];
            s.open.pop_back();
            // The end of an empty-element tag is an event of no bytes.
            element.emptyElementTag = XML_GetCurrentByteCount(s.parser) == 0;
            element.contentEnd = element.emptyElementTag ? element.contentBegin
                                                         : XML_GetCurrentByteIndex(s.parser);
        });
    // With a default handler, expat reports a reference to an entity of the document's DTD
    // instead of expanding it: the tree keeps such a reference as written, and so do we.
    XML_SetDefaultHandler(parser.Get(), [](void*, const XML_Char*, int) {});
    if (!parser.Parse(utf8)) {
        m_elements.clear();
        return false;
    }

    m_text = std::move(utf8);
    m_form = form;
    return true;
}

std::vector<std::size_t> CXmlElementTexts::Named(const QString& name) const
{
    const int index = m_names.indexOf(name.toUtf8());
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].name == index)
            found.push_back(i);
    }
    return found;
}

QString CXmlElementTexts::Text(std::size_t element) const
{
    const Element& e = m_elements.at(element);
    return QString::fromUtf8(
        ContentText(m_text.constData() + e.contentBegin, m_text.constData() + e.contentEnd));
}

void CXmlElementTexts::SetText(std::size_t element, const QString& text)
{
    Element& e = m_elements.at(element);
    e.replaced = true;
    e.replacement = EscapedXmlCharacterData(text);
}

std::vector<QByteArray> CXmlElementTexts::EditedPieces() const
{
    std::vector<QByteArray> pieces;
    qint64 copied = 0;  // the text before this offset is in the pieces
    // Views of the loaded text, not copies.
    const auto original = [&](qint64 end) {
        for (; copied < end; copied += std::min<qint64>(end - copied, kPieceSize))
            pieces.push_back(QByteArray::fromRawData(
                m_text.constData() + copied,
                static_cast<int>(std::min<qint64>(end - copied, kPieceSize))));
    };
    for (const Element& e : m_elements) {
        // Within replaced content, nothing of the original stays.
        if (!e.replaced || e.startTagBegin < copied)
            continue;
        if (e.emptyElementTag) {
            // <name .../> becomes <name ...>text</name>.
            original(e.contentBegin - 2);
            pieces.push_back('>' + e.replacement + "</" + m_names.at(e.name) + '>');
        } else {
            original(e.contentBegin);
            pieces.push_back(e.replacement);
        }
        copied = e.contentEnd;
    }
    original(m_text.size());
    return pieces;
}

bool CXmlElementTexts::SaveFile(const NativePath& path, ErrorRecord* failure,
                                ReplacingFlush flush) const
{
    if (path.IsEmpty())
        return false;
    std::vector<QByteArray> pieces = EditedPieces();
    if (m_form.encoding == XmlFileEncoding::Utf8) {
        pieces.insert(pieces.begin(), XmlByteOrderMark(m_form));
        return WriteFileReplacing(path, pieces, failure, flush);
    }
    QByteArray utf8;
    for (const QByteArray& piece : pieces)
        utf8 += piece;
    QByteArray bytes;
    return Utf8ToXmlFile(utf8, m_form, bytes) && WriteFileReplacing(path, bytes, failure, flush);
}
