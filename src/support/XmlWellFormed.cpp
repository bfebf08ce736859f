#include "support/XmlWellFormed.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace {

// Small enough that expat's own buffer stays small, large enough that the calls cost nothing.
constexpr int kPieceSize = 256 * 1024;

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

} // namespace

bool IsWellFormedXml(const QByteArray& utf8)
{
    // No handlers are set: expat checks every rule all the same, expands only the document's
    // own internal entities (within its limits on amplification) and reads nothing outside it.
    const ParserHandle parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        return false;
    const char* data = utf8.constData();
    qint64 left = utf8.size();
    do {
        const int piece = static_cast<int>(std::min<qint64>(left, kPieceSize));
        left -= piece;
        if (XML_Parse(parser.get(), data, piece, left == 0) != XML_STATUS_OK)
            return false;
        data += piece;
    } while (left > 0);
    return true;
}
