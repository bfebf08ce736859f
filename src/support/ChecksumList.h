// The checksum list of a package folder, in the form that `sha256sum -c` reads, so that a
// recipient without this program can check the package with the standard tool.
#pragma once

#include <QByteArray>

#include <vector>

// One line of the list.
struct ChecksumListEntry {
    QByteArray hexDigest;  // 64 hexadecimal digits, lower case
    QByteArray path;       // below the package folder, '/'-separated, unescaped bytes
    int line = 0;          // its line number, from 1
};

// The lines of a list as sha256sum writes them: "<64 hex digits>  <path>" (or " *<path>"
// for the binary mode), a line that starts with a backslash holding a name with "\\", "\n"
// or "\r" escaped. Blank lines are skipped. The numbers of lines in no such form go to
// `badLines`.
std::vector<ChecksumListEntry> ParseChecksumList(const QByteArray& text,
                                                 std::vector<int>& badLines);

// The line of `path` with its digest, as sha256sum writes it, line end included: a path that
// holds a backslash, a line feed or a carriage return is escaped and its line starts with a
// backslash.
QByteArray ChecksumListLine(const QByteArray& hexDigest, const QByteArray& path);
