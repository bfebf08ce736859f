// The well-formedness check that every document passes before the XML library builds its tree.
// The library is lenient (it takes a raw "&", an undeclared entity, a repeated attribute, a
// control character, "--" inside a comment), and a document it accepts would be saved back in
// a form that the viewer may refuse or read differently; expat, a conforming parser, decides.
#pragma once

#include <QByteArray>

// True when `utf8` is one well-formed XML document, read as UTF-8 whatever encoding its
// declaration names (the caller has decoded the file already; the declaration must still be
// well-formed). References to entities that the document does not declare are refused unless
// it names an external DTD, which is never read. The text is checked in pieces, so the check
// needs no second copy of a large document.
bool IsWellFormedXml(const QByteArray& utf8);
