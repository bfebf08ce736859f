// How the bytes of an XML file stand for the UTF-8 text that this system reads and writes:
// UTF-8, UTF-16 and UTF-32 (told by a byte-order mark or by the first characters), and the
// stateless 8-bit and multi-byte encodings whose bytes can be written back exactly, when the
// declaration names one of them by its registered name or alias (ISO-8859-1, windows-1252,
// Shift_JIS ...). The declaration is read as XML 1.0 defines it: only "<?xml" and white space
// at the very start, after at most one byte-order mark, begins one. A character that the
// file's encoding cannot hold is written as a character reference.
#pragma once

#include <QByteArray>

enum class XmlFileEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Named };

// What a file's text is written back in.
struct XmlFileForm {
    XmlFileEncoding encoding = XmlFileEncoding::Utf8;
    QByteArray encodingName;  // the codec of the declared name, for XmlFileEncoding::Named
    bool hasByteOrderMark = false;
};

// The text of a file's bytes as UTF-8, and the form to write it back in. A UTF-8 file's text
// is its bytes without a copy. False, as for a document that does not load, when the
// declaration breaks the rules, names an encoding not allowed here or one that the file's
// byte-order mark or first characters contradict, when a second byte-order mark follows the
// first, and when the bytes are not valid in their encoding or would not be written back as
// they are.
bool XmlFileToUtf8(QByteArray bytes, QByteArray& utf8, XmlFileForm& form);

// UTF-8 text as the bytes of a file of that form, byte-order mark included. False when the
// text cannot be written in that encoding even with character references.
bool Utf8ToXmlFile(const QByteArray& utf8, const XmlFileForm& form, QByteArray& bytes);

// The byte-order mark that a file of that form starts with; empty when it has none.
QByteArray XmlByteOrderMark(const XmlFileForm& form);
