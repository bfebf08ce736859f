// Text encodings known by name, as an XML declaration or an HTML page names them
// ("windows-1252", "ISO-8859-15", "Shift_JIS"): one adapter over Qt's codecs, QTextCodec in
// Qt 5 and QStringDecoder / QStringEncoder in Qt 6, which both know the ICU encodings.
#pragma once

#include <QByteArray>
#include <QString>

class CTextEncoding {
public:
    // The encoding of that name; letter case does not matter.
    explicit CTextEncoding(const QByteArray& name);

    // False for a name that no codec here knows.
    bool IsKnown() const;
    // Decodes `bytes` into `text`. False for an unknown encoding or bytes that are not valid
    // in it; `text` is then unspecified.
    bool Decode(const QByteArray& bytes, QString& text) const;
    // Encodes `text` into `bytes`. False for an unknown encoding or when some character has
    // no form in it (the bytes would not decode to `text` again); `bytes` is then unspecified.
    bool Encode(const QString& text, QByteArray& bytes) const;
    // True when `text` encodes to exactly `bytes`: the bytes it was decoded from are written
    // back as they were.
    bool EncodesTo(const QString& text, const QByteArray& bytes) const;

private:
    QByteArray m_name;
    bool m_known = false;
};

// True for the names of UTF-8 ("UTF-8", "utf8"), letter case ignored.
bool IsUtf8Name(const QByteArray& name);
