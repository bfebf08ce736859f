/*
 * Turns paths from QString into the system's bytes or std::filesystem::path and back. On POSIX,
 * PathFromNativeBytes() decodes the stretches that are UTF-8 and turns each other byte into one
 * lone surrogate, which NativePathBytes() turns back into that byte; on Windows plain UTF-8 or
 * wide string conversions take their place. NativePath stores the text with its bytes and leaves
 * joining and splitting to PathRules.
 */
#include "platform/NativePath.h"

#include "platform/PathRules.h"

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// Length of the UTF-8 sequence at `at` when it is well formed (no overlong form, no
// surrogate, nothing beyond U+10FFFF), else 0.
int Utf8SequenceLength(const unsigned char* bytes, int at, int size)
{
    const unsigned char lead = bytes[at];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte carries the limits: E0 80 would be overlong, so E0 needs A0 or more, and
        // ED A0 would begin the surrogate U+D800, so ED stops at 9F.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first and keeps the reads below inside the buffer when a sequence is
    // cut off at the end.
    if (at + length > size || bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF)
            return 0;
    }
    return length;
}
#endif

// A lone low surrogate that stands for one byte that is not UTF-8.
bool IsEscapedByte(const QString& text, int at)
{
    const ushort c = text.at(at).unicode();
    // The range starts at DC80 because a byte under 0x80 is UTF-8 by itself. After a high
    // surrogate the unit is half of a real character.
    return c >= 0xDC80 && c <= 0xDCFF && (at == 0 || !text.at(at - 1).isHighSurrogate());
}

} // namespace

QByteArray NativePathBytes(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    QByteArray bytes;
    bytes.reserve(path.size());
    int plainFrom = 0;
    for (int i = 0; i < path.size(); ++i) {
        if (!IsEscapedByte(path, i))
            continue;
        // Escapes split the text: for a, U+DCE9, b this adds a, then the byte E9 (DCE9 - DC00),
        // and b follows after the loop.
        bytes += path.mid(plainFrom, i - plainFrom).toUtf8();
        bytes += char(path.at(i).unicode() - 0xDC00);
        plainFrom = i + 1;
    }
    bytes += path.mid(plainFrom).toUtf8();
    return bytes;
#endif
}

QString PathFromNativeBytes(const QByteArray& bytes)
{
#ifdef _WIN32
    return QString::fromUtf8(bytes);
#else
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    QString text;
    int plainFrom = 0;
    for (int i = 0; i < size;) {
        const int length = Utf8SequenceLength(data, i, size);
        if (length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + plainFrom, i - plainFrom);
        // Only the one byte at i is escaped and the scan goes on right behind it, so E2 82 cut off
        // at the end gives U+DCE2 and U+DC82.
        text += QChar(ushort(0xDC00 + data[i]));
        plainFrom = ++i;
    }
    text += QString::fromUtf8(bytes.constData() + plainFrom, size - plainFrom);
    return text;
#endif
}

QString DisplayPath(const QString& path)
{
    QString text = path;
    for (int i = 0; i < text.size(); ++i) {
        if (IsEscapedByte(path, i))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

std::filesystem::path ToFsPath(const QString& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    const QByteArray bytes = NativePathBytes(path);
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

QString FromFsPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    const std::string& native = path.native();
    return PathFromNativeBytes(QByteArray(native.data(), int(native.size())));
#endif
}

// The bytes are made once here, so that c_str() can hand out a pointer that lasts as long as the
// object is unchanged.
NativePath::NativePath(const QString& text) : m_text(text), m_bytes(NativePathBytes(text)) {}

NativePath NativePath::FromNative(const QByteArray& bytes)
{
    return NativePath(PathFromNativeBytes(bytes));
}

NativePath NativePath::FromFs(const std::filesystem::path& path)
{
    return NativePath(FromFsPath(path));
}

QString NativePath::Display() const
{
    return DisplayPath(m_text);
}

std::filesystem::path NativePath::Fs() const
{
#ifdef _WIN32
    return fs::path(m_text.toStdWString());
#else
    return fs::path(std::string(m_bytes.constData(), size_t(m_bytes.size())));
#endif
}

NativePath NativePath::Join(const QString& name) const
{
    return NativePath(JoinPath(m_text, name));
}

NativePath NativePath::Parent() const
{
    return NativePath(ParentFolder(m_text));
}

QString NativePath::Name() const
{
    return LastPathComponent(m_text);
}
