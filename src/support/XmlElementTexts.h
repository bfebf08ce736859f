// The texts of chosen elements of a document, found without building its tree, and the
// document written back with some of those texts replaced. Every other byte is written as it
// was read, so a document of hundreds of megabytes needs little more memory than its text.
//
// Loading accepts exactly what CXmlDocumentWrapper accepts (same encodings, same
// well-formedness check), and an element's text is what CXmlNodeWrapper::GetText reads: the
// character data and CDATA sections of the element and its descendants, references to
// characters and to the five predefined entities resolved, references to other entities kept
// as written, line ends as they stand in the file. Element names match as written, prefix
// included; no namespace mapping is involved.
#pragma once

#include "platform/NativePath.h"
#include "support/ErrorRecord.h"
#include "support/ReplacingWrite.h"
#include "support/StopToken.h"
#include "support/XmlEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

struct ErrorRecord;

class CXmlElementTexts {
public:
    // Reads the file at `path` and finds every element named one of `names`. False for a
    // missing or unreadable file, anything but a regular file, an encoding that no codec here
    // knows, bytes not valid in it, and a document that is not well-formed.
    // `stop` is asked while the file is read (false once it said stop).
    bool LoadFile(const NativePath& path, const QStringList& names,
                  const CStopToken& stop = CStopToken::Never());
    // Why the last LoadFile did not read the file: set only for a file too large to be read
    // whole (see ReadWholeFile), for the caller's line to name.
    const ErrorRecord& ReadRefusal() const { return m_readRefusal; }
    // LoadFile for a file's bytes that are already in memory.
    bool LoadBytes(QByteArray bytes, const QStringList& names);

    // The elements found, in document order.
    std::size_t Count() const { return m_elements.size(); }
    // The indices of the elements of that name, in document order.
    std::vector<std::size_t> Named(const QString& name) const;
    // The element's text as loaded; a replacement shows only in what is saved.
    QString Text(std::size_t element) const;
    // Replaces the element's content by `text` in what is saved. Within an element whose
    // content is replaced too, the outer replacement wins, as it would in the tree.
    void SetText(std::size_t element, const QString& text);

    // True when the whole document was written to `path`, in the form it was loaded in; as
    // CXmlDocumentWrapper::SaveFile, a failed save leaves the old file as it was and a link
    // at `path` is replaced, never written through.
    // `failure`, when given, says why the file could not be written. `flush` as for
    // WriteFileReplacing.
    bool SaveFile(const NativePath& path, ErrorRecord* failure = nullptr,
                  ReplacingFlush flush = ReplacingFlush::BeforeTheName) const;

private:
    struct Element {
        int name;                 // index into m_names
        qint64 startTagBegin;     // byte offsets into m_text
        qint64 contentBegin;      // just after the start tag
        qint64 contentEnd;        // at the end tag; == contentBegin for an empty-element tag
        bool emptyElementTag;     // written as <name/>
        bool replaced = false;
        QByteArray replacement;   // the new content, escaped, in UTF-8
    };

    // The text to save, in pieces that mostly point into m_text.
    std::vector<QByteArray> EditedPieces() const;

    QByteArray m_text;  // the document as UTF-8
    XmlFileForm m_form;
    QList<QByteArray> m_names;
    std::vector<Element> m_elements;
    ErrorRecord m_readRefusal;
};
