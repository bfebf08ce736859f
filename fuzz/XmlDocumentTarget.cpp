// A document that loads is saved in a form that loads again to the same tree, and saving that
// again gives the same bytes: a malformed input must never pack into a damaged copy. The reader
// without a tree, which large markups go through, reads the same texts as the tree, saves an
// untouched document as the same tree, and a replaced text reads back as it was set.
#include "FuzzSupport.h"

#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include <QMap>

#include <sstream>

namespace {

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
                            const QString& folder)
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
    Require(loaded.SaveFile(saved), "a loaded document cannot be saved");
    CXmlDocumentWrapper reloaded;
    Require(reloaded.LoadFile(saved), "a saved document does not load back");
    Require(TreeOf(loaded) == TreeOf(reloaded), "a saved document loads back to another tree");
    Require(reloaded.SaveFile(savedAgain), "a reloaded document cannot be saved");
    Require(ReadBytes(saved) == ReadBytes(savedAgain), "saving twice gives different bytes");
    CheckReaderWithoutTree(loaded, input, folder);
    return 0;
}
