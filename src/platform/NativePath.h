// The one place where a path changes form. Above the platform layer a path is "lossless
// text": a QString in which every byte of a name that is not UTF-8 is a lone surrogate
// U+DC80..U+DCFF, so that a name found on disk can be found again. Below it a path is what the
// system takes: bytes on POSIX, UTF-16 on Windows.
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>

class NativePath {
public:
    NativePath() = default;
    // From lossless text (implicit: every QString path of the program is lossless text).
    NativePath(const QString& text);  // NOLINT(google-explicit-constructor)
    // From the system's bytes (POSIX); on Windows the bytes are UTF-8.
    static NativePath FromNative(const QByteArray& bytes);
    static NativePath FromFs(const std::filesystem::path& path);

    bool IsEmpty() const { return m_text.isEmpty(); }
    // The lossless text.
    const QString& Text() const { return m_text; }
    // The path for people: every byte that is not UTF-8 shown as U+FFFD.
    QString Display() const;
    // The system's bytes (UTF-8 on Windows).
    const QByteArray& Bytes() const { return m_bytes; }
    // What the POSIX calls take; on Windows the UTF-8 bytes.
    const char* c_str() const { return m_bytes.constData(); }
#ifdef _WIN32
    // What the Windows calls take.
    std::wstring Wide() const { return m_text.toStdWString(); }
#endif
    std::filesystem::path Fs() const;

    // The path of `name` inside this folder, with the native separator.
    NativePath Join(const QString& name) const;
    // The folder that holds this path (a root keeps its separator); empty when there is none.
    NativePath Parent() const;
    // The last component, lossless.
    QString Name() const;

    bool operator==(const NativePath& other) const { return m_text == other.m_text; }
    bool operator!=(const NativePath& other) const { return m_text != other.m_text; }

private:
    QString m_text;
    QByteArray m_bytes;
};

// The same conversions as free functions, for code that holds texts and std paths.
std::filesystem::path ToFsPath(const QString& path);
QString FromFsPath(const std::filesystem::path& path);
// To and from the file system's bytes (UTF-16 as UTF-8 on Windows).
QByteArray NativePathBytes(const QString& path);
QString PathFromNativeBytes(const QByteArray& bytes);
// A path as text for people: every byte that is not UTF-8 shown as U+FFFD.
QString DisplayPath(const QString& path);
