#include "support/TextEncoding.h"

#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#include <QStringEncoder>
#else
#include <QTextCodec>
#endif

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

// Fresh converters for every call: a converter carries state from one call to the next.
bool KnowsEncoding(const QByteArray& name)
{
    return QStringDecoder(name.constData()).isValid()
           && QStringEncoder(name.constData()).isValid();
}

bool DecodeWith(const QByteArray& name, const QByteArray& bytes, QString& text)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error, instead of
    // being held back for a next call.
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return decoder.isValid() && !decoder.hasError();
}

bool EncodeWith(const QByteArray& name, const QString& text, QByteArray& bytes)
{
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    bytes = encoder.encode(text);
    return encoder.isValid() && !encoder.hasError();
}

#else

bool KnowsEncoding(const QByteArray& name)
{
    return QTextCodec::codecForName(name) != nullptr;
}

bool DecodeWith(const QByteArray& name, const QByteArray& bytes, QString& text)
{
    const QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec)
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // An unfinished sequence at the end is no invalid character: the UTF-8 bytes E2 82 alone show
    // up only in remainingChars.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

bool EncodeWith(const QByteArray& name, const QString& text, QByteArray& bytes)
{
    const QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec)
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    return state.invalidChars == 0;
}

#endif

} // namespace

// The check reads m_name, so the class must declare m_name before m_known. A blank name is unknown
// without asking Qt.
CTextEncoding::CTextEncoding(const QByteArray& name)
    : m_name(name.trimmed()), m_known(!m_name.isEmpty() && KnowsEncoding(m_name))
{
}

bool CTextEncoding::IsKnown() const
{
    return m_known;
}

// An unknown encoding leaves `text` untouched, but a failed conversion may already have
// overwritten it.
bool CTextEncoding::Decode(const QByteArray& bytes, QString& text) const
{
    return m_known && DecodeWith(m_name, bytes, text);
}

bool CTextEncoding::Encode(const QString& text, QByteArray& bytes) const
{
    if (!m_known || !EncodeWith(m_name, text, bytes))
        return false;
    // Some codecs put a stand-in for a character they lack without a word; only a round trip
    // tells.
    QString back;
    // If "é" was written as "?", it comes back as "?" and the comparison fails; `bytes` is already
    // filled by then, so only the result tells whether to use it.
    return DecodeWith(m_name, bytes, back) && back == text;
}

bool CTextEncoding::EncodesTo(const QString& text, const QByteArray& bytes) const
{
    QByteArray encoded;
    return m_known && EncodeWith(m_name, text, encoded) && encoded == bytes;
}

bool IsUtf8Name(const QByteArray& name)
{
    // Judged by spelling alone: " UTF-8 " matches, "utf_8" does not.
    const QByteArray lower = name.trimmed().toLower();
    return lower == "utf-8" || lower == "utf8";
}
