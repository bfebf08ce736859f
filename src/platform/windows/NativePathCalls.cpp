// Windows takes UTF-16, which a QString holds as it is; its bytes are UTF-8.
#include "platform/NativePath.h"

namespace fs = std::filesystem;

QByteArray NativePathBytes(const QString& path)
{
    return path.toUtf8();
}

QString PathFromNativeBytes(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

std::filesystem::path ToFsPath(const QString& path)
{
    return fs::path(path.toStdWString());
}

QString FromFsPath(const std::filesystem::path& path)
{
    return QString::fromStdWString(path.wstring());
}

std::filesystem::path NativePath::Fs() const
{
    return fs::path(m_text.toStdWString());
}
