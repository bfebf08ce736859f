// A chain of folders deeper than any path the system resolves: each made and looked at relative
// to the open folder above it, as nothing else reaches its bottom. For the tests of walks,
// copies and deletes that must work at any depth (POSIX only: callers skip on Windows).
#pragma once

#include <QByteArray>
#include <QString>

// Makes `levels` folders, each named `name`, one inside the other below the folder `root`,
// with a file `fileName` holding `content` in every folder of the chain when `fileAtEveryLevel`,
// else only in the last one. False when anything could not be made.
bool MakeFolderChain(const QString& root, int levels, const QByteArray& name,
                     const QByteArray& fileName, const QByteArray& content,
                     bool fileAtEveryLevel = false);

// The number of levels of the chain of folders `name` below `root` (0 when there is none), and
// in `bottom` the content of the file `fileName` in its last folder (empty when it has none).
int FolderChainDepth(const QString& root, const QByteArray& name, const QByteArray& fileName,
                     QByteArray& bottom);

// While it lives, the process may hold at most `count` open descriptors (never more than it
// could before): a desktop's usual limit, so that a test shows what a user's machine grants.
class DescriptorLimit {
public:
    explicit DescriptorLimit(unsigned long count);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    unsigned long m_before = 0;
    bool m_set = false;
};
