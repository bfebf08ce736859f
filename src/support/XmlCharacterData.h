// Character data and attribute values between the form a document holds them in and the text
// they stand for. The tree and the reader without a tree both keep a document's text as
// written, so that every reference (to a character, a predefined entity or an entity of the
// document's DTD) is saved exactly as it was; these two functions read and write that form.
#pragma once

#include <QByteArray>
#include <QString>

enum class XmlTextKind { CharacterData, AttributeValue };

// The UTF-8 text that well-formed character data or an attribute value (without its quotes)
// between `begin` and `end` stands for: references to characters and to the five predefined
// entities resolved, references to other entities kept as written. Line ends in character data
// stay as they stand; in an attribute value each white-space character written as such (a
// CR LF pair counts once) reads as a space, as a conforming reader normalises it.
QByteArray ResolvedXmlText(const char* begin, const char* end,
                           XmlTextKind kind = XmlTextKind::CharacterData);

// `text` as UTF-8 character data that a conforming reader reads back as `text`: "&", "<" and
// ">" as the predefined references, a CR and the other control characters as character
// references (a CR written as such would read as a line feed).
QByteArray EscapedXmlCharacterData(const QString& text);
