/*
 * Gives each test a folder tree of its own on the real disk, removed with the object. The methods
 * take names relative to the root and turn them into absolute paths through Path.
 */
#include "common/TempTree.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

TempTree::TempTree() = default;

TempTree::~TempTree()
{
    // A destructor must not throw, so a failed removal is passed over.
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(m_dir.path()).Fs(), ignored);
}

QString TempTree::Path(const QString& relative) const
{
    const QString path = relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString TempTree::WriteFile(const QString& relative, const QByteArray& content)
{
    const QString path = Path(relative);
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QString TempTree::MakeFolder(const QString& relative)
{
    const QString path = Path(relative);
    QDir().mkpath(path);
    return path;
}

QByteArray TempTree::ReadFile(const QString& relative) const
{
    QFile file(Path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempTree::Exists(const QString& relative) const
{
    // exists() follows links and is false for one whose target is gone; the second check makes
    // such a link count as present.
    return QFileInfo::exists(Path(relative)) || QFileInfo(Path(relative)).isSymLink();
}

QString TempTree::WriteSite(const QString& relative, const QString& guid)
{
    WriteFile(relative + QStringLiteral("/Vantora.xml"), "<?xml version=\"1.0\"?>\n<Vantora/>\n");
    WriteFile(relative + QStringLiteral("/CubeMapMeta.xml"),
              "<?xml version=\"1.0\"?>\n<Qarn:CubeMapMeta>\n  <Qarn:Uid>" + guid.toUtf8()
                  + "</Qarn:Uid>\n</Qarn:CubeMapMeta>\n");
    return Path(relative);
}
