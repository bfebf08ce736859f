#include "support/TextFile.h"

#include "support/FileSystem.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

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
        m_file.remove();
}

bool CTextFileWriter::Open(const QString& path)
{
    // The file is made anew: a link in its place is replaced, never written through.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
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
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_failed = true;
        return false;
    }
    return true;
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
            m_file.remove();
        else if (!ReplaceWithTemporary(m_file.fileName(), replaced))
            m_failed = true;
    }
    return !m_failed;
}
