// A document that loads is saved in a form that loads again to the same tree, and saving that
// again gives the same bytes: a malformed input must never pack into a damaged copy.
#include "FuzzSupport.h"

#include "support/XmlDocument.h"

#include <sstream>

namespace {

std::string TreeOf(const CXmlDocumentWrapper& document)
{
    std::ostringstream text;
    document.RootNode().root().print(text, "", pugi::format_raw);
    return text.str();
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
    return 0;
}
