// The XML document wrapper: load a file, find elements by query, read and replace their
// text, save the document back. Saving keeps the file as close to the loaded one as pugixml
// allows: its encoding, byte-order mark, declaration, comments and whitespace stay as they were.
//
// Encodings: those of support/XmlEncoding.h. Every reference is saved exactly as it was written:
// a character reference ("&#13;") or a predefined one ("&amp;") reads as its character, a
// reference to an entity that the document's own DTD declares ("&lib;") is not expanded and
// reads as its reference text.
//
// Queries are "//name" (every element of that name anywhere in the document) and "name" (the
// context node's children of that name). A prefixed name such as "Qarn:Uid" matches the tag
// as written in the file; no namespace mapping is involved.
#pragma once

#include "platform/NativePath.h"
#include "support/ErrorRecord.h"
#include "support/ReplacingWrite.h"
#include "support/StopToken.h"
#include "support/XmlEncoding.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <vector>

using CXmlNodeList = std::vector<pugi::xml_node>;

struct ErrorRecord;

class CXmlDocumentWrapper {
public:
    CXmlDocumentWrapper();
    virtual ~CXmlDocumentWrapper();

    // True when the wrapper holds a document (always, with pugixml).
    bool IsValid() const;
    // True when the file was read and parsed; false for a missing or unreadable file, for a
    // document that is not well-formed (judged by a conforming parser, not by pugixml alone),
    // for anything but a regular file (a pipe, a device, a link to one), for a declared
    // encoding that no codec here knows and for bytes that are not valid in the encoding.
    // `stop` is asked while the file is read (false once it said stop).
    bool LoadFile(const NativePath& path, const CStopToken& stop = CStopToken::Never());
    // Why the last LoadFile did not read the file: set only for a file too large to be read
    // whole (see ReadWholeFile), for the caller's line to name.
    const ErrorRecord& ReadRefusal() const { return m_readRefusal; }
    // LoadFile for a file's bytes that are already in memory (an entry read from an archive).
    bool LoadBytes(QByteArray bytes);
    // True when the whole document was written to `path`, in the encoding it was loaded in.
    // A failed save leaves the old file as it was; a link at `path` is replaced by the file,
    // never written through. False also when the text cannot be written in that encoding
    // even with character references.
    // `failure`, when given, says why the file could not be written. `flush` as for
    // WriteFileReplacing.
    bool SaveFile(const NativePath& path, ErrorRecord* failure = nullptr,
                  ReplacingFlush flush = ReplacingFlush::BeforeTheName) const;
    // The document element; an empty node when nothing is loaded.
    pugi::xml_node RootNode() const;

private:
    QByteArray m_text;  // the loaded text, parsed in place: the document's strings point into it
    pugi::xml_document m_document;
    XmlFileForm m_form;  // what the document is saved in
    ErrorRecord m_readRefusal;
};

class CXmlNodeWrapper {
public:
    explicit CXmlNodeWrapper(pugi::xml_node node = pugi::xml_node());
    virtual ~CXmlNodeWrapper() = default;

    bool IsValid() const;
    // The first match in document order; an empty node when there is none or on a query error.
    pugi::xml_node SelectNode(const QString& query) const;
    // Every match in document order; empty when there is none or on a query error.
    CXmlNodeList SelectNodes(const QString& query) const;
    // The text of the node and its descendants, joined; "" for an invalid wrapper.
    QString GetText() const;
    // The value of the element's attribute of that name as a conforming reader reads it; ""
    // when there is none or for an invalid wrapper.
    QString GetAttribute(const char* name) const;
    // Replaces the node's content by one text node that reads back as `text`; nothing happens
    // for an invalid wrapper.
    void SetText(const QString& text);

private:
    pugi::xml_node m_node;
};
