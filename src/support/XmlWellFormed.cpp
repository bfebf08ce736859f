#include "support/XmlWellFormed.h"

#include "support/ExpatParser.h"

bool IsWellFormedXml(const QByteArray& utf8)
{
    // No handlers are set: expat checks every rule all the same, expands only the document's
    // own internal entities (within its limits on amplification) and reads nothing outside it.
    return CExpatParser().Parse(utf8);
}
