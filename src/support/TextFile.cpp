#include "support/TextFile.h"

#include "support/FileSystem.h"

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

bool ReadTextLines(const QString& path, QList<QByteArray>& lines)
{
    lines.clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    lines = SplitTextLines(bytes);
    return true;
}

QList<QByteArray> SplitTextLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        const bool lastWithoutBreak = end < 0;
        if (lastWithoutBreak)
            end = bytes.size();
        int length = end - start;
        if (!lastWithoutBreak && length > 0 && bytes.at(end - 1) == '\r')
            --length;
        lines.append(bytes.mid(start, length));
        start = end + 1;
    }
    return lines;
}

bool FitsInOneByte(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

CTextFileWriter::~CTextFileWriter()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    if (!m_replacedPath.isEmpty())
        RemoveOpenFile();
}

bool CTextFileWriter::Open(const QString& path)
{
    // The file is made anew: a link in its place is replaced, never written through.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(ToFsPath(path), error)))
        std::filesystem::remove(ToFsPath(path), error);
    return OpenFile(path);
}

bool CTextFileWriter::OpenReplacing(const QString& path)
{
    // A folder in the file's place could never be replaced; better to know that now.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(ToFsPath(path), ec))) {
        m_failed = true;
        return false;
    }
    if (!OpenFile(TemporaryPathBeside(path)))
        return false;
    m_replacedPath = path;
    return true;
}

bool CTextFileWriter::OpenFile(const QString& path)
{
    if (m_file.isOpen())
        m_file.close();
    m_failed = false;
    m_replacedPath.clear();
    m_openPath = path;
#ifdef Q_OS_WIN
    m_file.setFileName(path);
    const bool opened = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
#else
    // Opened by its bytes: a name that is not UTF-8 is written where it belongs.
    const int fd = ::open(ToFsPath(path).c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    const bool opened = fd >= 0 && m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (fd >= 0 && !opened)
        ::close(fd);
#endif
    m_failed = !opened;
    return opened;
}

bool CTextFileWriter::Write(const QByteArray& bytes)
{
    if (!m_file.isOpen() || m_failed) {
        m_failed = true;
        return false;
    }
    if (m_file.write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool CTextFileWriter::WriteLine(const QByteArray& bytes)
{
    return Write(bytes + "\r\n");
}

bool CTextFileWriter::WriteLatin1Line(const QString& text)
{
    return WriteLine(text.toLatin1());
}

void CTextFileWriter::RemoveOpenFile()
{
    std::error_code error;
    std::filesystem::remove(ToFsPath(m_openPath), error);
}

bool CTextFileWriter::Close()
{
    if (!m_file.isOpen())
        return false;
    // Buffered bytes reach the disk only here; a full disk shows up now, not at the write.
    if (!m_file.flush())
        m_failed = true;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        m_failed = true;
    if (!m_replacedPath.isEmpty()) {
        const QString replaced = m_replacedPath;
        m_replacedPath.clear();
        if (m_failed)
            RemoveOpenFile();
        else if (!ReplaceWithTemporary(m_openPath, replaced))
            m_failed = true;
    }
    return !m_failed;
}
