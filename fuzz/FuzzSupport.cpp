/*
 * Gives fuzz targets a place on disk to work in and a way to stop the process when something does
 * not hold. One temporary folder is made on first use, and the named folders are emptied and made
 * again below it. Failures to set up or write end in the same abort as a broken invariant, while a
 * failed read only yields an empty array.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A folder in memory where there is one: the run flushes what it writes, and a flush to a disk
// costs more than the rest of an input's work.
QString ScratchBase()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    return memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
}

}  // namespace

const QString& ScratchFolder()
{
    // Being static, the folder is removed at a normal exit; an abort skips that and leaves it
    // behind.
    static QTemporaryDir folder(ScratchBase() + QStringLiteral("/ferrolo-fuzz-XXXXXX"));
    static const QString path = folder.path();
    Require(folder.isValid(), "the scratch folder cannot be made");
    return path;
}

QString FreshFolder(const QString& name)
{
    QDir folder(ScratchFolder() + QLatin1Char('/') + name);
    // The result is not checked, since the folder does not exist the first time.
    folder.removeRecursively();
    Require(QDir().mkpath(folder.path()), "a scratch folder cannot be made");
    return folder.path();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "a scratch file cannot be written");
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray InputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}
