#include "support/ExpatParser.h"

#include <algorithm>

namespace {

// Small enough that expat's own buffer stays small, large enough that the calls cost nothing.
constexpr int kPieceSize = 256 * 1024;

} // namespace

CExpatParser::CExpatParser() : m_parser(XML_ParserCreate("UTF-8")) {}

bool CExpatParser::Parse(const QByteArray& utf8)
{
    if (!m_parser)
        return false;
    const char* data = utf8.constData();
    qint64 left = utf8.size();
    do {
        const int piece = static_cast<int>(std::min<qint64>(left, kPieceSize));
        left -= piece;
        if (XML_Parse(m_parser.get(), data, piece, left == 0) != XML_STATUS_OK)
            return false;
        data += piece;
    } while (left > 0);
    return true;
}
