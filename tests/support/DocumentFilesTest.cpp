// The files that the steps read as documents and the files they write beside the data: only
// regular files are read, and a write or copy that breaks off (a full disk) leaves the earlier
// file whole and nothing half-written behind.
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"
#include "support/TextFile.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include "common/Fifo.h"
#include "common/FileSizeLimit.h"
#include "common/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <system_error>

#include <sys/stat.h>

namespace {

// The names in `folder`, sorted.
QStringList Entries(const QString& folder)
{
    // Hidden and System matter here: without them a leftover whose name starts with a dot, or a
    // pipe or broken link, would be missing from the list and a test for leftovers would pass
    // wrongly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// ---------------------------------------------------------------------------------------------
// Reading: regular files only

struct ReadRow {
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters and digits.
    const char* name;
    // Makes the entry "doc" in the tree and returns its path.
    std::function<QString(TempTree&)> make;
    // Whether the read has to succeed; a row with true must also supply the content "<a/>".
    bool read;
};

class ReadWholeFileTest : public ::testing::TestWithParam<ReadRow> {};

// Opening a pipe in the ordinary way waits for a writer, and /dev/zero has no end. A reader that
// did not look at the kind of entry first would therefore hang on these rows instead of failing
// them.
TEST_P(ReadWholeFileTest, ReadsOnlyRegularFilesWithoutWaitingForAnything)
{
    TempTree tree;
    const QString path = GetParam().make(tree);
    QByteArray bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), GetParam().read);
    if (GetParam().read) {
        EXPECT_EQ(bytes, QByteArray("<a/>"));
    }
}

// The link itself takes the name "doc", so a target inside the tree needs another name, such as
// "real" or "pipe".
QString MakeLinkTo(TempTree& tree, const QString& target)
{
    const QString link = tree.Path(QStringLiteral("doc"));
    std::error_code ec;
    std::filesystem::create_symlink(ToFsPath(target), ToFsPath(link), ec);
    return link;
}

QString MakePipe(TempTree& tree, const char* name)
{
    const QString path = tree.Path(QString::fromLatin1(name));
    MakeFifo(path);
    return path;
}

// Links are judged by what they lead to: one to a regular file is read, one to a pipe or device is
// refused. /dev/null needs its own row because reading it would end at once and look like an empty
// file.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadWholeFileTest,
    ::testing::Values(
        ReadRow{"RegularFile", [](TempTree& t) { return t.WriteFile(QStringLiteral("doc"), "<a/>"); }, true},
        ReadRow{"LinkToRegularFile",
                [](TempTree& t) { return MakeLinkTo(t, t.WriteFile(QStringLiteral("real"), "<a/>")); }, true},
        ReadRow{"Pipe", [](TempTree& t) { return MakePipe(t, "doc"); }, false},
        ReadRow{"LinkToPipe", [](TempTree& t) { return MakeLinkTo(t, MakePipe(t, "pipe")); }, false},
        ReadRow{"LinkToDevZero", [](TempTree& t) { return MakeLinkTo(t, QStringLiteral("/dev/zero")); }, false},
        ReadRow{"Device", [](TempTree&) { return QStringLiteral("/dev/null"); }, false},
        ReadRow{"Folder", [](TempTree& t) { return t.MakeFolder(QStringLiteral("doc")); }, false},
        ReadRow{"Missing", [](TempTree& t) { return t.Path(QStringLiteral("doc")); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file larger than anything read whole (sparse, so it takes no disk) is refused at once,
// with a reason that names its size and the limit; a stop ends a read before its next block.
TEST(ReadWholeFileLimit, RefusesAFileLargerThanTheLimitWithItsReason)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("CubeMapMeta.xml"), "<a/>");
    QFile file(path);
    // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int holds.
    ASSERT_TRUE(file.resize(qint64(3) << 30));
    QByteArray bytes;
    ErrorRecord refusal;
    EXPECT_FALSE(ReadWholeFile(path, bytes, &refusal));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(refusal.Text(), QStringLiteral("too large to read: 3.0 GiB, more than the limit of 1.0 GiB"));

    // One byte over is the smallest size that has to be refused, so this checks the edge that the
    // 3 GiB file is far beyond.
    ASSERT_TRUE(file.resize(qint64(kWholeFileLimit) + 1));
    EXPECT_FALSE(ReadWholeFile(path, bytes, &refusal));
    EXPECT_TRUE(refusal.IsSet());
}

TEST(ReadWholeFileLimit, SetsNoReasonForOtherFailuresAndEndsOnAStop)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("doc"), "<a/>");
    QByteArray bytes;
    ErrorRecord refusal;
    EXPECT_FALSE(ReadWholeFile(tree.Path(QStringLiteral("missing")), bytes, &refusal));
    // The record stays unset for a missing file and for a stop, so a set one tells that the file
    // was too large.
    EXPECT_FALSE(refusal.IsSet());

    // The stop is requested before the read begins, so the result does not depend on timing: even
    // a file of four bytes, which fits in one block, is not read.
    CStopToken stop;
    stop.Request();
    EXPECT_FALSE(ReadWholeFile(path, bytes, &refusal, stop));
    EXPECT_FALSE(refusal.IsSet());
    // The same file without the stop is read, which shows that the refusal above came from the
    // stop and not from the file.
    EXPECT_TRUE(ReadWholeFile(path, bytes, &refusal));
    EXPECT_EQ(bytes, QByteArray("<a/>"));
}

// Both loaders get the same well-formed file twice, first with the stop and then without. The
// second load has to succeed, or the first refusal could just as well be a parsing error.
TEST(ReadWholeFileLimit, DocumentsAreNotLoadedOnceAStopWasAsked)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("doc.xml"), "<?xml version=\"1.0\"?>\n<a><b>t</b></a>\n");
    CStopToken stop;
    stop.Request();
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.LoadFile(path, stop));
    EXPECT_TRUE(document.LoadFile(path));
    CXmlElementTexts texts;
    EXPECT_FALSE(texts.LoadFile(path, {QStringLiteral("b")}, stop));
    EXPECT_TRUE(texts.LoadFile(path, {QStringLiteral("b")}));
}

TEST(SameFileContent, ComparesContentOfRegularFiles)
{
    TempTree tree;
    const QString a = tree.WriteFile(QStringLiteral("a"), QByteArray(200000, 'x'));
    const QString b = tree.WriteFile(QStringLiteral("b"), QByteArray(200000, 'x'));
    // 199999 + 1 bytes give the same size as the other two, so comparing sizes or only the
    // beginning would not find the difference. The file `d` is the opposite case: a matching
    // beginning, but only 10 bytes.
    const QString c = tree.WriteFile(QStringLiteral("c"), QByteArray(199999, 'x') + 'y');
    const QString d = tree.WriteFile(QStringLiteral("d"), QByteArray(10, 'x'));
    EXPECT_TRUE(SameFileContent(a, b));
    EXPECT_FALSE(SameFileContent(a, c));  // same size, last byte differs
    EXPECT_FALSE(SameFileContent(a, d));
    EXPECT_FALSE(SameFileContent(a, tree.Path(QStringLiteral("missing"))));
    EXPECT_FALSE(SameFileContent(a, MakePipe(tree, "pipe")));
    CStopToken stop;
    stop.Request();
    // The two files are equal, yet the answer is false: false also covers a comparison that was
    // not finished, so it does not prove that the contents differ.
    EXPECT_FALSE(SameFileContent(a, b, stop));
}

// ---------------------------------------------------------------------------------------------
// Writing and copying on a full disk

struct FullDiskRow {
    const char* name;
    // Writes `content` to `path` and tells whether it claims success.
    std::function<bool(const QString& path, const QString& source, const QByteArray& content)> write;
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskRow> {};

// Runs each writer twice on the same path, first under a file size limit that stands in for the
// full disk, then without it. The second run guards against a writer that passes the first part by
// never writing at all.
TEST_P(FullDiskTest, LeavesTheEarlierFileWholeAndNothingBeside)
{
    TempTree tree;
    const QByteArray earlier = "earlier content";
    // 65536 bytes are 16 times the limit of 4096 set below, so the write cannot be completed. The
    // source file is written before the limit applies and is whole.
    const QByteArray content(64 * 1024, 'n');
    const QString source = tree.WriteFile(QStringLiteral("source.bin"), content);
    const QString path = tree.WriteFile(QStringLiteral("out/file.xml"), earlier);

    // The callback gives only 1 for claimed success or 0 for failure, which leaves negative
    // results free to mean that the limit could not be set.
    const int result = RunWithFileSizeLimit(4096, [&] {
        return GetParam().write(path, source, content) ? 1 : 0;
    });
    if (result < 0)
        GTEST_SKIP() << "the file size limit cannot be set";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/file.xml")), earlier);
    // The folder must list the one file only; a temporary file left by the broken write would show
    // up here.
    EXPECT_EQ(Entries(tree.Path(QStringLiteral("out"))), QStringList{QStringLiteral("file.xml")});

    // With room on the disk the same write replaces the file.
    EXPECT_TRUE(GetParam().write(path, source, content));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/file.xml")), content);
    EXPECT_EQ(Entries(tree.Path(QStringLiteral("out"))), QStringList{QStringLiteral("file.xml")});
}

// The copying row takes its bytes from `source`, the other two from `content`. Both hold the same
// 64 KiB, so one set of checks serves all the rows.
INSTANTIATE_TEST_SUITE_P(
    Writers, FullDiskTest,
    ::testing::Values(
        FullDiskRow{"CopyFileContent",
                    [](const QString& path, const QString& source, const QByteArray&) {
                        return CopyFileContent(source, path);
                    }},
        FullDiskRow{"WriteFileReplacing",
                    [](const QString& path, const QString&, const QByteArray& content) {
                        return WriteFileReplacing(path, content);
                    }},
        FullDiskRow{"TextFileWriterReplacing",
                    [](const QString& path, const QString&, const QByteArray& content) {
                        CTextFileWriter writer;
                        // Close belongs in the chain because the new file takes its place only
                        // there; success reported after Write would come too early.
                        return writer.OpenReplacing(path) && writer.Write(content) && writer.Close();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CTextFileWriter, ReplacingWriterTakesThePlaceOnlyOnClose)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("SWLocation.xml"), "old");
    {
        CTextFileWriter writer;
        ASSERT_TRUE(writer.OpenReplacing(path));
        EXPECT_TRUE(writer.WriteLine("new"));
        // Read by its path, the file still has the old content although a line has already been
        // accepted by the writer.
        EXPECT_EQ(tree.ReadFile(QStringLiteral("SWLocation.xml")), QByteArray("old"));
        // Dropped without Close: the file stays as it was, nothing is left beside it.
    }
    EXPECT_EQ(tree.ReadFile(QStringLiteral("SWLocation.xml")), QByteArray("old"));
    EXPECT_EQ(Entries(tree.Path()), QStringList{QStringLiteral("SWLocation.xml")});

    CTextFileWriter writer;
    ASSERT_TRUE(writer.OpenReplacing(path));
    EXPECT_TRUE(writer.WriteLine("new"));
    EXPECT_TRUE(writer.Close());
    // WriteLine ends the line with CR LF, so the three letters become five bytes.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("SWLocation.xml")), QByteArray("new\r\n"));
    EXPECT_EQ(Entries(tree.Path()), QStringList{QStringLiteral("SWLocation.xml")});
}

// The refusal has to come on opening, before any content is produced, and the folder must survive
// it.
TEST(CTextFileWriter, ReplacingWriterRefusesAFolderInThePlace)
{
    TempTree tree;
    CTextFileWriter writer;
    const QString folder = tree.MakeFolder(QStringLiteral("SitesInfo.xml"));
    EXPECT_FALSE(writer.OpenReplacing(folder));
    // The reason names the full path and ends with the system's own text for the error.
    EXPECT_EQ(writer.Failure().Text(), QStringLiteral("cannot replace ") + folder + QStringLiteral(": Is a directory"));
    // Close on a writer that never opened reports failure too, so a caller that looks only at
    // Close is not told that a file was written.
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(Entries(tree.Path()), QStringList{QStringLiteral("SitesInfo.xml")});
}

} // namespace
