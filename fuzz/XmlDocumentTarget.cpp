// A document that loads is saved in a form that loads again to the same tree, and saving that
// again gives the same bytes: a malformed input must never pack into a damaged copy. What the
// saved document means is judged by a second reader too: expat, decoding the file's bytes by
// itself, reads the saved document as it reads the loaded one. The reader without a tree, which
// large markups go through, reads the same texts as the tree, saves an untouched document as
// the same tree and the same meaning, and a replaced text reads back as it was set.
#include "FuzzSupport.h"

#include "support/TextEncoding.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"
#include "support/XmlEncoding.h"

#include <QMap>
#include <QRegularExpression>
#include <QVector>

#include <expat.h>

#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// How expat reads the bytes of an encoding it does not know itself: one entry per first byte,
// the character of a single byte or the length of a longer sequence, as the codec decodes it.
struct ByteTable {
    CTextEncoding codec;
    int map[256];
    bool multiByte = false;

    explicit ByteTable(const QByteArray& name) : codec(name) {}
};

// The one character that `bytes` decode to; -1 when they decode to anything else.
int SingleCharacter(const CTextEncoding& codec, const QByteArray& bytes)
{
    QString text;
    if (!codec.Decode(bytes, text) || text.isEmpty())
        return -1;
    const QVector<uint> codes = text.toUcs4();
    return codes.size() == 1 ? static_cast<int>(codes.front()) : -1;
}

// True when some sequence of `length` bytes (2 or 3) that begins with `lead` decodes to one
// character; later bytes are tried from 0x80 up for three.
bool BeginsSequenceOf(const CTextEncoding& codec, char lead, int length)
{
    if (length == 2) {
        for (int second = 0; second < 256; ++second) {
            if (SingleCharacter(codec, QByteArray(1, lead) + char(second)) >= 0)
                return true;
        }
        return false;
    }
    for (int second = 0x80; second < 256; ++second) {
        for (int third = 0x80; third < 256; ++third) {
            if (SingleCharacter(codec, QByteArray(1, lead) + char(second) + char(third)) >= 0)
                return true;
        }
    }
    return false;
}

const ByteTable* TableFor(const QByteArray& name)
{
    static std::map<QByteArray, std::unique_ptr<ByteTable>> tables;
    auto found = tables.find(name);
    if (found != tables.end())
        return found->second.get();
    auto table = std::make_unique<ByteTable>(name);
    if (table->codec.IsKnown()) {
        std::vector<int> undecoded;
        for (int byte = 0; byte < 256; ++byte) {
            table->map[byte] = SingleCharacter(table->codec, QByteArray(1, char(byte)));
            if (table->map[byte] < 0)
                undecoded.push_back(byte);
        }
        for (const int byte : undecoded) {
            if (BeginsSequenceOf(table->codec, char(byte), 2)) {
                table->map[byte] = -2;
                table->multiByte = true;
            }
        }
        // Three-byte sequences only where two-byte ones exist: a single-byte encoding's
        // unassigned bytes would otherwise cost some 16,000 decodes each.
        for (const int byte : undecoded) {
            if (table->multiByte && table->map[byte] == -1 && BeginsSequenceOf(table->codec, char(byte), 3))
                table->map[byte] = -3;
        }
    } else {
        table.reset();
    }
    return tables.emplace(name, std::move(table)).first->second.get();
}

int XMLCALL ConvertSequence(void* data, const char* sequence)
{
    const ByteTable& table = *static_cast<const ByteTable*>(data);
    const int length = -table.map[static_cast<unsigned char>(sequence[0])];
    return SingleCharacter(table.codec, QByteArray(sequence, length));
}

int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    const ByteTable* table = TableFor(QByteArray(name));
    if (!table)
        return XML_STATUS_ERROR;
    std::copy(table->map, table->map + 256, info->map);
    info->data = const_cast<ByteTable*>(table);
    info->convert = table->multiByte ? ConvertSequence : nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// Expat's events as one text; adjacent character data, CDATA sections included, as one event.
class MeaningRecorder {
public:
    explicit MeaningRecorder(XML_Parser parser)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, Start, End);
        XML_SetCharacterDataHandler(parser, Text);
        XML_SetProcessingInstructionHandler(parser, Instruction);
        XML_SetCommentHandler(parser, Comment);
        XML_SetSkippedEntityHandler(parser, Skipped);
    }

    QByteArray Events()
    {
        Flush();
        return m_events;
    }

private:
    static MeaningRecorder& Of(void* data) { return *static_cast<MeaningRecorder*>(data); }

    void Add(const char* kind, const QByteArray& value)
    {
        Flush();
        m_events += kind + QByteArray::number(value.size()) + ':' + value;
    }

    void Flush()
    {
        if (m_text.isEmpty())
            return;
        const QByteArray text = std::move(m_text);
        m_text.clear();
        Add("T", text);
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Of(data).Add("S", name);
        for (; *attributes; attributes += 2) {
            Of(data).Add("A", attributes[0]);
            Of(data).Add("V", attributes[1]);
        }
    }
    static void XMLCALL End(void* data, const XML_Char* name) { Of(data).Add("E", name); }
    static void XMLCALL Text(void* data, const XML_Char* text, int length)
    {
        Of(data).m_text.append(text, length);
    }
    static void XMLCALL Instruction(void* data, const XML_Char* target, const XML_Char* value)
    {
        Of(data).Add("P", target);
        Of(data).Add("D", value);
    }
    static void XMLCALL Comment(void* data, const XML_Char* text) { Of(data).Add("C", text); }
    static void XMLCALL Skipped(void* data, const XML_Char* name, int) { Of(data).Add("K", name); }

    QByteArray m_events;
    QByteArray m_text;
};

// Expat knows neither UTF-32 nor the name ISO-10646-UCS-2 for UTF-16: such a document is
// handed over decoded, in `utf8`.
bool ExpatNeedsItDecoded(const QByteArray& bytes, QByteArray& utf8)
{
    XmlFileForm form;
    if (!XmlFileToUtf8(bytes, utf8, form))
        return false;
    switch (form.encoding) {
    case XmlFileEncoding::Utf32Le:
    case XmlFileEncoding::Utf32Be:
        return true;
    case XmlFileEncoding::Utf16Le:
    case XmlFileEncoding::Utf16Be: {
        static const QRegularExpression kUcs2(
            QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']ISO-10646-UCS-2[\"']"),
            QRegularExpression::CaseInsensitiveOption);
        return kUcs2.match(QString::fromUtf8(utf8.left(256))).hasMatch();
    }
    default:
        return false;
    }
}

// What the document means to expat; false when expat refuses it.
bool ExpatMeaning(const QByteArray& bytes, QByteArray& meaning)
{
    QByteArray text = bytes;
    const char* protocolEncoding = nullptr;
    QByteArray decoded;
    if (ExpatNeedsItDecoded(bytes, decoded)) {
        text = decoded;
        protocolEncoding = "UTF-8";
    }
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(protocolEncoding), XML_ParserFree);
    MeaningRecorder recorder(parser.get());
    XML_SetUnknownEncodingHandler(parser.get(), UnknownEncoding, nullptr);
    if (XML_Parse(parser.get(), text.constData(), text.size(), 1) != XML_STATUS_OK)
        return false;
    meaning = recorder.Events();
    return true;
}

std::string TreeOf(const CXmlDocumentWrapper& document)
{
    std::ostringstream text;
    document.RootNode().root().print(text, "", pugi::format_raw);
    return text.str();
}

// The texts of the document's elements by name, each name's in document order.
QMap<QString, QStringList> ElementTexts(const CXmlDocumentWrapper& document)
{
    QMap<QString, QStringList> texts;
    for (const pugi::xpath_node& match : document.RootNode().root().select_nodes("//*"))
        texts[QString::fromUtf8(match.node().name())] << CXmlNodeWrapper(match.node()).GetText();
    return texts;
}

QMap<QString, QStringList> ElementTexts(const CXmlElementTexts& document,
                                        const QStringList& names)
{
    QMap<QString, QStringList> texts;
    for (const QString& name : names) {
        for (const std::size_t element : document.Named(name))
            texts[name] << document.Text(element);
    }
    return texts;
}

void CheckReaderWithoutTree(const CXmlDocumentWrapper& loaded, const QString& input,
                            const QString& folder, const QByteArray& meaning)
{
    const QMap<QString, QStringList> treeTexts = ElementTexts(loaded);
    const QStringList names = treeTexts.keys();
    CXmlElementTexts texts;
    Require(texts.LoadFile(input, names), "the reader without a tree refuses a document");
    Require(ElementTexts(texts, names) == treeTexts, "the reader without a tree reads other texts");

    const QString untouched = folder + QStringLiteral("/untouched.xml");
    Require(texts.SaveFile(untouched), "an untouched document cannot be saved");
    CXmlDocumentWrapper back;
    Require(back.LoadFile(untouched) && TreeOf(back) == TreeOf(loaded),
            "an untouched document is saved as another tree");
    QByteArray untouchedMeaning;
    Require(ExpatMeaning(ReadBytes(untouched), untouchedMeaning) && untouchedMeaning == meaning,
            "an untouched document means something else to expat");

    const QString name = names.first();
    const QString replacement = QStringLiteral(" a&b<c>]]> ");
    for (const std::size_t element : texts.Named(name))
        texts.SetText(element, replacement);
    const QString edited = folder + QStringLiteral("/edited.xml");
    Require(texts.SaveFile(edited), "an edited document cannot be saved");
    CXmlElementTexts reread;
    Require(reread.LoadFile(edited, {name}) && CXmlDocumentWrapper().LoadFile(edited),
            "an edited document does not load");
    Require(!reread.Named(name).empty(), "the edited elements are gone");
    for (const std::size_t element : reread.Named(name))
        Require(reread.Text(element) == replacement, "a replaced text reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = FreshFolder(QStringLiteral("xml"));
    const QString input = folder + QStringLiteral("/input.xml");
    const QString saved = folder + QStringLiteral("/saved.xml");
    const QString savedAgain = folder + QStringLiteral("/saved-again.xml");
    WriteBytes(input, InputBytes(data, size));

    CXmlDocumentWrapper loaded;
    if (!loaded.LoadFile(input))
        return 0;
    QByteArray meaning;
    Require(ExpatMeaning(ReadBytes(input), meaning), "expat refuses a document that loads");
    Require(loaded.SaveFile(saved), "a loaded document cannot be saved");
    QByteArray savedMeaning;
    Require(ExpatMeaning(ReadBytes(saved), savedMeaning) && savedMeaning == meaning,
            "a saved document means something else to expat");
    CXmlDocumentWrapper reloaded;
    Require(reloaded.LoadFile(saved), "a saved document does not load back");
    Require(TreeOf(loaded) == TreeOf(reloaded), "a saved document loads back to another tree");
    Require(reloaded.SaveFile(savedAgain), "a reloaded document cannot be saved");
    Require(ReadBytes(saved) == ReadBytes(savedAgain), "saving twice gives different bytes");
    CheckReaderWithoutTree(loaded, input, folder, meaning);
    return 0;
}
