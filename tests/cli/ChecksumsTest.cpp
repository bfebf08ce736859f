// ferrolo --checksums: the list names every file the package holds, the pack log included, with
// the digest of what it holds, and the standard tool and --verify both check it.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "support/ChecksumList.h"
#include "support/FileSystem.h"
#include "support/PackageNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <set>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

class ChecksumsTest : public CliFixture {
protected:
    int Pack()
    {
        return Run({QStringLiteral("--checksums"), Sample(), Out()});
    }

    // The paths the package's list names, each once; fails the test on a line in no list form.
    std::multiset<QByteArray> ListedPaths() const
    {
        std::vector<int> badLines;
        std::multiset<QByteArray> paths;
        for (const ChecksumListEntry& entry :
             ParseChecksumList(m_tree.ReadFile(QStringLiteral("out/SHA256SUMS")), badLines))
            paths.insert(entry.path);
        EXPECT_TRUE(badLines.empty());
        return paths;
    }

    // Every file of the package but the list, as its relative path.
    std::multiset<QByteArray> PackageFiles() const
    {
        std::multiset<QByteArray> paths;
        const QDir package(Out());
        QDirIterator it(Out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray path = QFile::encodeName(package.relativeFilePath(it.next()));
            if (path != kChecksumListName)
                paths.insert(path);
        }
        return paths;
    }

    // The exit status of `sha256sum -c --strict` run inside the package.
    int StandardToolCheck(QByteArray* output = nullptr) const
    {
        QProcess tool;
        tool.setWorkingDirectory(Out());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("sha256sum"),
                   {QStringLiteral("-c"), QStringLiteral("--strict"), QStringLiteral("--quiet"),
                    QString::fromLatin1(kChecksumListName)});
        if (!tool.waitForFinished(120000))
            return -1;
        if (output)
            *output = tool.readAll();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    int Verify()
    {
        return Run({QStringLiteral("--verify"), Out()});
    }
};

TEST_F(ChecksumsTest, CleanRunListsEveryFileAndNoLog)
{
    ASSERT_EQ(Pack(), kExitPacked) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));
    EXPECT_EQ(ListedPaths(), PackageFiles());
    // What the run rewrote after the copy (site documents, markup, viewer pages) and what it
    // gathered is listed with its final content.
    EXPECT_EQ(ListedPaths().count("SharedData/Pump manual.txt"), 1u);
    QByteArray said;
    EXPECT_EQ(StandardToolCheck(&said), 0) << said.toStdString();
    EXPECT_EQ(Verify(), kExitPacked) << m_output.toStdString();
}

#ifndef Q_OS_WIN
// Makes `depth` nested folders of 100-byte names below `folder`, each relative to the one above
// it, and a file at the bottom: its path is longer than the system's path limit.
bool MakeDeepFile(const QString& folder, int depth, const QByteArray& content)
{
    int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(100, 'd');
    for (int level = 0; parent >= 0 && level < depth; ++level) {
        const int child = ::mkdirat(parent, name.c_str(), 0755) == 0
                              ? ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        ::close(parent);
        parent = child;
    }
    if (parent < 0)
        return false;
    const int file = ::openat(parent, "deep.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(parent);
    const bool written = file >= 0 && ::write(file, content.constData(), size_t(content.size())) == content.size();
    return ::close(file) == 0 && written;
}

// A file whose path in the package is longer than the path limit is hashed through the folders
// above it, as the copy copies it: the list names it, and --verify reads it back.
TEST_F(ChecksumsTest, PathsLongerThanThePathLimitAreListedAndVerified)
{
    // What lies beyond the path limit is removed through its folders, whatever the test finds.
    struct RemovedAtTheEnd {
        QStringList paths;
        ~RemovedAtTheEnd()
        {
            for (const QString& path : paths)
                DeletePath(path);
        }
    } removed{{m_tree.Path(QStringLiteral("Plant/Docs/")) + QString(100, QLatin1Char('d')), Out()}};
    ASSERT_TRUE(MakeDeepFile(m_tree.Path(QStringLiteral("Plant/Docs")), 45, "far down"));

    ASSERT_EQ(Pack(), kExitPacked) << m_errors.toStdString();
    const std::multiset<QByteArray> listed = ListedPaths();
    const auto deep = std::find_if(listed.begin(), listed.end(), [](const QByteArray& path) {
        return path.endsWith("/deep.txt");
    });
    ASSERT_NE(deep, listed.end());
    EXPECT_GT(deep->size(), 4096);
    EXPECT_EQ(listed.count("SharedData/Pump manual.txt"), 1u);
    EXPECT_EQ(Verify(), kExitPacked) << m_output.toStdString();
}

// Names the list must escape, a file with holes, one of several read blocks and an empty one;
// the names make the run warn, so the list names the pack log too.
TEST_F(ChecksumsTest, OddFilesAndThePackLogAreListedAsTheToolReadsThem)
{
    for (const char* name : {"Extra/back\\slash.txt", "Extra/new\nline.txt", "Extra/carriage\rreturn.txt"})
        m_tree.WriteFile(QStringLiteral("Plant/") + QString::fromUtf8(name), name);
    m_tree.WriteFile(QStringLiteral("Plant/Extra/empty.dat"), QByteArray());
    QByteArray blocks(5 * (1 << 20) + 3, '\0');
    for (int i = 0; i < blocks.size(); ++i)
        blocks[i] = char(i % 253);
    m_tree.WriteFile(QStringLiteral("Plant/Extra/blocks.dat"), blocks);
    {
        QFile sparse(m_tree.Path(QStringLiteral("Plant/Extra/sparse.dat")));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        sparse.write("head");
        ASSERT_TRUE(sparse.seek(8 << 20));
        sparse.write("tail");
        ASSERT_TRUE(sparse.resize(12 << 20));
    }

    ASSERT_EQ(Pack(), kExitPacked) << m_errors.toStdString();
    ASSERT_TRUE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));
    EXPECT_EQ(ListedPaths(), PackageFiles());
    EXPECT_EQ(ListedPaths().count("PackLog.txt"), 1u);
    QByteArray said;
    EXPECT_EQ(StandardToolCheck(&said), 0) << said.toStdString();
    EXPECT_EQ(Verify(), kExitPacked) << m_output.toStdString();

    // The list tells the log from the log changed.
    QFile log(m_tree.Path(QStringLiteral("out/PackLog.txt")));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("edited\r\n");
    log.close();
    EXPECT_NE(StandardToolCheck(), 0);
    EXPECT_EQ(Verify(), kExitPackedWithErrors);
}
#endif

TEST_F(ChecksumsTest, SourceListGivesWayWithAWarning)
{
    m_tree.WriteFile(QStringLiteral("Plant/SHA256SUMS"), "not the package's list\n");
    ASSERT_EQ(Pack(), kExitPacked) << m_errors.toStdString();
    const QByteArray log = m_tree.ReadFile(QStringLiteral("out/PackLog.txt"));
    EXPECT_TRUE(log.contains("Warning: the source's checksum list is replaced by the package's own: "))
        << log.toStdString();
    EXPECT_EQ(StandardToolCheck(), 0);
    EXPECT_EQ(ListedPaths(), PackageFiles());
}

TEST_F(ChecksumsTest, ListThatCannotBeWrittenLeavesNoPackageAndSaysWhy)
{
    // A folder of the source takes the list's place in the package: a package without the
    // list that was asked for is not whole, so it is not left to be taken for one.
    m_tree.WriteFile(QStringLiteral("Plant/SHA256SUMS/note.txt"), "a folder by that name");
    ASSERT_EQ(Pack(), kExitRefused) << m_errors.toStdString();
    EXPECT_TRUE(m_errors.contains(QStringLiteral("The new package could not be completed.\nCannot replace ")
                                  + Out() + QStringLiteral("/SHA256SUMS: Is a directory")))
        << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out")));
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("Plant/SHA256SUMS/note.txt")), "a folder by that name");
}

TEST_F(ChecksumsTest, IsRefusedWithGlobal)
{
    EXPECT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--checksums"), Sample(), Out()}),
              kExitUsage);
    EXPECT_TRUE(m_errors.contains(QStringLiteral("--checksums"))) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out")));
}

} // namespace
