// Values written into the hand-built XML files of a Global package (SitesInfo.xml and
// SWLocation.xml). Those files are 8-bit text without an encoding declaration, so a value
// must not carry markup characters or bytes above ASCII: both become references, and the
// files stay well-formed whatever the names and texts hold.
#pragma once

#include <QByteArray>
#include <QString>

// The value as it stands between the double quotes of an attribute: & < > " become
// &amp; &lt; &gt; &quot;, every character outside ASCII becomes a decimal character
// reference of its code point (a surrogate pair gives one reference), and characters that
// XML does not allow at all (C0 controls other than tab, line feed and carriage return, lone
// surrogates, U+FFFE and U+FFFF) become &#65533;. Plain ASCII passes unchanged.
QByteArray XmlAttributeValue(const QString& value);
