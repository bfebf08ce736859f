#include "support/TextFile.h"

#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"

#include <cerrno>
#include <filesystem>
#include <system_error>


bool ReadTextLines(const NativePath& path, QList<QByteArray>& lines, const CStopToken& stop)
{
    lines.clear();
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, nullptr, stop))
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

namespace {

// Lines are gathered up to this size before they go to the file: one write per line would
// cost a call to the system each.
constexpr int kPendingLimit = 64 * 1024;

} // namespace

CTextFileWriter::~CTextFileWriter()
{
    if (!m_file.IsOpen())
        return;
    m_file.Close();
    if (!m_replacedPath.IsEmpty())
        RemoveOpenFile();
}

bool CTextFileWriter::Open(const NativePath& path)
{
    // The file is made anew: a link in its place is replaced, never written through, and so is
    // a regular file, which may have another name (a package file kept from an earlier
    // package). A device is written as it is.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path.Fs(), error);
    if (!error && (std::filesystem::is_symlink(status) || std::filesystem::is_regular_file(status)))
        std::filesystem::remove(path.Fs(), error);
    return OpenFile(path, path);
}

bool CTextFileWriter::OpenReplacing(const NativePath& path)
{
    // A folder in the file's place could never be replaced; better to know that now.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path.Fs(), ec))) {
        m_failed = true;
        m_failure = ErrnoRecord(QStringLiteral("cannot replace"), path.Text(), EISDIR);
        return false;
    }
    if (!OpenFile(TemporaryPathBeside(path.Text()), path))
        return false;
    m_replacedPath = path;
    return true;
}

bool CTextFileWriter::OpenFile(const NativePath& path, const NativePath& written)
{
    m_file.Close();
    m_pending.clear();
    m_replacedPath = NativePath();
    m_openPath = path;
    m_writtenPath = written;
    m_failed = false;
    m_failure = ErrorRecord();
    // Opened by its bytes: a name that is not UTF-8 is written where it belongs.
    if (!m_file.CreateTruncated(path))
        Fail(QStringLiteral("cannot create"));
    return !m_failed;
}

void CTextFileWriter::Fail(const QString& what)
{
    m_failed = true;
    if (!m_failure.IsSet())
        m_failure = ErrorRecord{what, m_writtenPath.Text(), m_file.ErrorText()};
}

bool CTextFileWriter::FlushPending()
{
    if (!m_pending.isEmpty() && !m_file.Write(m_pending.constData(), m_pending.size()))
        Fail(QStringLiteral("cannot write"));
    m_pending.clear();
    return !m_failed;
}

bool CTextFileWriter::Write(const QByteArray& bytes)
{
    if (!m_file.IsOpen() || m_failed) {
        m_failed = true;
        return false;
    }
    m_pending += bytes;
    return m_pending.size() < kPendingLimit || FlushPending();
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
    std::filesystem::remove(m_openPath.Fs(), error);
}

bool CTextFileWriter::Close()
{
    if (!m_file.IsOpen())
        return false;
    // Gathered bytes reach the disk only here; a full disk shows up now, not at the write.
    FlushPending();
    if (!m_file.Close())
        Fail(QStringLiteral("cannot write"));
    if (!m_replacedPath.IsEmpty()) {
        const NativePath replaced = m_replacedPath;
        m_replacedPath = NativePath();
        if (m_failed)
            RemoveOpenFile();
        else if (!ReplaceWithTemporary(m_openPath.Text(), replaced.Text(), &m_failure))
            m_failed = true;
    }
    return !m_failed;
}
