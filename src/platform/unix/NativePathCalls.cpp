// POSIX takes bytes: a name that is not UTF-8 keeps each such byte as a lone surrogate.
#include "platform/NativePath.h"
#include "platform/NativePathCalls.h"

namespace fs = std::filesystem;

namespace {

// Length of the UTF-8 sequence at `at` when it is well formed (no overlong form, no
// surrogate, nothing beyond U+10FFFF), else 0.
int Utf8SequenceLength(const unsigned char* bytes, int at, int size)
{
    // `at` must lie below `size`, since the lead byte is read before any check.
    const unsigned char lead = bytes[at];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, and 80 to BF only continue a sequence,
    // so none of them is taken as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The lead narrows the range of the second byte alone: E0 80 would be overlong, ED A0
        // would begin a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the data is refused before
    // its missing bytes are read.
    if (at + length > size || bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QByteArray NativePathBytes(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    int plainFrom = 0;
    for (int i = 0; i < path.size(); ++i) {
        if (!native_path::IsEscapedByte(path, i))
            continue;
        // The run before the escaped byte is encoded whole; the escape itself gives back one byte,
        // U+DCE9 becoming E9.
        bytes += path.mid(plainFrom, i - plainFrom).toUtf8();
        bytes += char(path.at(i).unicode() - 0xDC00);
        plainFrom = i + 1;
    }
    bytes += path.mid(plainFrom).toUtf8();
    return bytes;
}

QString PathFromNativeBytes(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    QString text;
    int plainFrom = 0;
    for (int i = 0; i < size;) {
        // For 61 E9 62, E9 asks for three bytes where two are left, so the text is "a", U+DCE9,
        // "b".
        const int length = Utf8SequenceLength(data, i, size);
        if (length > 0) {
            i += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + plainFrom, i - plainFrom);
        text += QChar(ushort(0xDC00 + data[i]));
        // Only this one byte is escaped; the next may start a good sequence, as the 41 in C3 41
        // does.
        plainFrom = ++i;
    }
    text += QString::fromUtf8(bytes.constData() + plainFrom, size - plainFrom);
    return text;
}

std::filesystem::path ToFsPath(const QString& path)
{
    const QByteArray bytes = NativePathBytes(path);
    return fs::path(std::string(bytes.constData(), size_t(bytes.size())));
}

QString FromFsPath(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    return PathFromNativeBytes(QByteArray(native.data(), int(native.size())));
}

std::filesystem::path NativePath::Fs() const
{
    return fs::path(std::string(m_bytes.constData(), size_t(m_bytes.size())));
}
