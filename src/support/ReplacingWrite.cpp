#include "support/ReplacingWrite.h"

#include "platform/DiskFlush.h"
#include "platform/NativeFile.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"

#include <QUuid>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

QString TemporaryPathBeside(const QString& path)
{
    return path + QLatin1String(kTemporaryNameMark) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool ReplaceWithTemporary(const NativePath& temporary, const NativePath& path, ErrorRecord* failure)
{
    // On the disk before it takes the name: after a power cut the name holds either the earlier
    // file or the whole new one, never an empty one.
    QString reason;
    if (!FlushFile(temporary, &reason)) {
        if (failure)
            *failure = ErrorRecord{QStringLiteral("cannot write"), path.Text(), reason};
        DeleteFileEntry(temporary);
        return false;
    }
    return GiveTemporaryItsName(temporary, path, failure);
}

bool GiveTemporaryItsName(const NativePath& temporary, const NativePath& path, ErrorRecord* failure)
{
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(path.Fs(), error);
    if (fs::is_regular_file(existing))
        fs::permissions(temporary.Fs(), existing.permissions(), error);
    fs::rename(temporary.Fs(), path.Fs(), error);
    if (error) {
        if (failure)
            *failure = ErrorCodeRecord(QStringLiteral("cannot replace"), path.Text(), error);
        fs::remove(temporary.Fs(), error);
        return false;
    }
    return true;
}

bool WriteFileReplacing(const NativePath& path, const QByteArray& bytes, ErrorRecord* failure,
                        ReplacingFlush flush)
{
    return WriteFileReplacing(path, std::vector<QByteArray>{bytes}, failure, flush);
}

bool WriteFileReplacing(const NativePath& path, const std::vector<QByteArray>& pieces,
                        ErrorRecord* failure, ReplacingFlush flush)
{
    if (path.IsEmpty())
        return false;
    const QString temporary = TemporaryPathBeside(path.Text());
    // The stream keeps no reason of its own: the C library's, from the call that failed. The
    // failure names the file being written, not its stand-in beside it.
    errno = 0;
    std::ofstream file(ToFsPath(temporary), std::ios::binary | std::ios::trunc);
    if (!file) {
        if (failure)
            *failure = ErrnoRecord(QStringLiteral("cannot write"), path.Text(), errno ? errno : EIO);
        return false;
    }
    for (const QByteArray& piece : pieces)
        file.write(piece.constData(), piece.size());
    file.close();
    if (file.fail()) {
        if (failure)
            *failure = ErrnoRecord(QStringLiteral("cannot write"), path.Text(), errno ? errno : EIO);
        std::error_code error;
        fs::remove(ToFsPath(temporary), error);
        return false;
    }
    if (flush == ReplacingFlush::WithThePackage && FileSystemSyncCoversPackages())
        return GiveTemporaryItsName(temporary, path, failure);
    return ReplaceWithTemporary(temporary, path, failure);
}
