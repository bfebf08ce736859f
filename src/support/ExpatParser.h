// One expat parser over a whole UTF-8 text: the text is read as UTF-8 whatever its declaration
// names (the caller has decoded the file already), and handed over in pieces, so that expat's
// own buffer stays small however large the document.
#pragma once

#include <QByteArray>

#include <expat.h>

#include <memory>

class CExpatParser {
public:
    CExpatParser();

    // The parser, for setting handlers; null when it could not be made.
    XML_Parser Get() const { return m_parser.get(); }
    // True when the whole text was parsed without an error.
    bool Parse(const QByteArray& utf8);

private:
    struct Deleter {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };
    std::unique_ptr<XML_ParserStruct, Deleter> m_parser;
};
