/*
 * Keeps each path in two forms, lossless text and the system's bytes. Factories and derived paths
 * are built as text and pass through the QString constructor, which makes the bytes, so the two
 * forms agree.
 */
#include "platform/NativePath.h"

#include "platform/NativePathCalls.h"
#include "platform/PathRules.h"

QString DisplayPath(const QString& path)
{
    QString text = path;
    for (int i = 0; i < text.size(); ++i) {
        // A low surrogate after a high one is half of a real character and is kept.
        if (native_path::IsEscapedByte(path, i))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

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
