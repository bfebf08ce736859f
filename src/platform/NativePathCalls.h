// What the two halves of the path conversions (unix/NativePathCalls.cpp,
// windows/NativePathCalls.cpp) share with NativePath.cpp.
#pragma once

#include <QString>

namespace native_path {

// A lone low surrogate U+DC80..U+DCFF at `at`: it stands for one byte that is not UTF-8.
inline bool IsEscapedByte(const QString& text, int at)
{
    const ushort c = text.at(at).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (at == 0 || !text.at(at - 1).isHighSurrogate());
}

} // namespace native_path
