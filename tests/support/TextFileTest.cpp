// 8-bit text files: lines read at LF with one CR dropped, bytes passed through; lines written
// with CR LF, one byte per character, and every failure reported by Close.
#include "support/TextFile.h"

#include "common/TempTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace {

// Pairs the bytes of a file with the lines that ReadTextLines must make of them. The reading tests
// write each content to a temporary file and compare the whole list; the writing tests go through
// Open, WriteLine and Close and then compare the raw bytes on disk. Close has to be checked even
// when each WriteLine returned true, because buffered bytes may fail only there.
struct LinesCase {
    const char* label;
    QByteArray content;
    QList<QByteArray> lines;
};

class ReadTextLinesTest : public ::testing::TestWithParam<LinesCase> {
};

} // namespace

TEST_P(ReadTextLinesTest, SplitsAtLineFeedAndDropsOneCarriageReturn)
{
    TempTree tree;
    // The list starts with an entry, so a reader that appended to it instead of replacing it would
    // fail, above all for the empty file.
    QList<QByteArray> lines = {"stale"};
    ASSERT_TRUE(ReadTextLines(tree.WriteFile(QStringLiteral("page.xslt"), GetParam().content), lines));
    EXPECT_EQ(lines, GetParam().lines);
}

// "\n\r\nx\n\n" gives four lines: an empty one, one that is empty once its CR is dropped, "x", and
// an empty one; the last LF ends that line and starts no fifth. The row with a zero byte passes
// its lengths (10 with the LF, 9 without), since a plain literal would be cut off at the zero.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTextLinesTest,
    ::testing::Values(
        LinesCase{"EmptyFileHasNoLines", "", {}},
        LinesCase{"LastLineWithoutBreakCounts", "a\nb", {"a", "b"}},
        LinesCase{"FinalBreakAddsNoLine", "a\n", {"a"}},
        LinesCase{"CrLfAndLfBothEndLines", "a\r\nb\nc\r\n", {"a", "b", "c"}},
        LinesCase{"EmptyLinesAreLines", "\n\r\nx\n\n", {"", "", "x", ""}},
        LinesCase{"OnlyOneCarriageReturnIsDropped", "a\r\r\n", {"a\r"}},
        LinesCase{"LoneCarriageReturnStays", "a\rb\r", {"a\rb\r"}},
        LinesCase{"BytesPassUnchanged", QByteArray("Caf\xE9 \xC3\xA4\x00z\n", 10), {QByteArray("Caf\xE9 \xC3\xA4\x00z", 9)}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.label); });

TEST(ReadTextLines, MissingFileFails)
{
    TempTree tree;
    // A failed read must also clear the list, so that no caller takes old lines for those of the
    // file.
    QList<QByteArray> lines = {"stale"};
    EXPECT_FALSE(ReadTextLines(tree.Path(QStringLiteral("missing.txt")), lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(FitsInOneByte, AcceptsUpToU00FFOnly)
{
    EXPECT_TRUE(FitsInOneByte(QString()));
    EXPECT_TRUE(FitsInOneByte(QStringLiteral("C:\\Data\\Caf\u00E9 \u00FF")));
    EXPECT_FALSE(FitsInOneByte(QStringLiteral("price \u20AC")));
    EXPECT_FALSE(FitsInOneByte(QStringLiteral("\u65E5\u672C")));
    // This character lies above U+FFFF and is held as two surrogates in a QString, both far above
    // 0xFF.
    EXPECT_FALSE(FitsInOneByte(QStringLiteral("\U0001F600")));
}

TEST(CTextFileWriter, WritesEveryLineWithCrLfAndOneBytePerCharacter)
{
    TempTree tree;
    // The old content has 29 bytes and the new one 15, so a writer that did not truncate would
    // leave a tail behind.
    const QString path = tree.WriteFile(QStringLiteral("PackLog.txt"), "an older and longer content\r\n");
    CTextFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    EXPECT_TRUE(writer.WriteLine("first"));
    // An empty line still gets its CR LF, which is the second pair in the expected bytes.
    EXPECT_TRUE(writer.WriteLine(QByteArray()));
    EXPECT_TRUE(writer.WriteLatin1Line(QStringLiteral("Caf\u00E9")));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("PackLog.txt")), QByteArray("first\r\n\r\nCaf\xE9\r\n"));
}

TEST(CTextFileWriter, LinkInPlaceOfTheFileIsReplacedNotWrittenThrough)
{
    TempTree tree;
    const QString elsewhere = tree.WriteFile(QStringLiteral("Source/page.xslt"), "source page");
    const QString path = tree.Path(QStringLiteral("Package/_tmp.xslt"));
    tree.MakeFolder(QStringLiteral("Package"));
    // Opening this path in the plain way would follow the link and overwrite the source page, so
    // Open has to put a new file in the place of the link.
    ASSERT_TRUE(QFile::link(elsewhere, path));
    CTextFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    EXPECT_TRUE(writer.WriteLine("patched"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Source/page.xslt")), QByteArray("source page"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/_tmp.xslt")), QByteArray("patched\r\n"));
}

TEST(CTextFileWriter, OpenedAndClosedWithoutLinesLeavesEmptyFile)
{
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("out.txt"), "old");
    CTextFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    // Open alone has already dropped the old content; Close without a line succeeds and leaves the
    // empty file in place.
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(tree.Exists(QStringLiteral("out.txt")));
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("out.txt")).isEmpty());
}

TEST(CTextFileWriter, FileThatCannotBeCreatedFailsEveryStep)
{
    TempTree tree;
    CTextFileWriter writer;
    EXPECT_FALSE(writer.Open(tree.Path(QStringLiteral("no/such/folder/out.txt"))));
    // After a failed Open the writer has no file, and the later steps must say so instead of
    // passing quietly.
    EXPECT_FALSE(writer.WriteLine("x"));
    EXPECT_FALSE(writer.Close());
}

TEST(CTextFileWriter, WriteFailureIsReportedByClose)
{
    // /dev/full takes the open but fails every write that reaches it (only the device does: a
    // regular file of that name, as a careless root may leave, takes every write).
    const QFileInfo device(QStringLiteral("/dev/full"));
    if (!device.exists() || device.isFile() || device.isDir())
        GTEST_SKIP() << "no /dev/full device here";
    CTextFileWriter writer;
    ASSERT_TRUE(writer.Open(QStringLiteral("/dev/full")));
    // The result is ignored on purpose: the line may only reach the buffer, and the device refuses
    // it when Close flushes.
    writer.WriteLine("buffered, so the write itself may still look fine");
    EXPECT_FALSE(writer.Close());
}

TEST(CTextFileWriter, WriterCanBeOpenedAgainAfterAFailure)
{
    TempTree tree;
    CTextFileWriter writer;
    EXPECT_FALSE(writer.Open(tree.Path(QStringLiteral("missing/out.txt"))));
    // The earlier failure must not stick to the writer, or this Close would report it again for a
    // file that was written well.
    ASSERT_TRUE(writer.Open(tree.Path(QStringLiteral("out.txt"))));
    EXPECT_TRUE(writer.WriteLine("ok"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out.txt")), QByteArray("ok\r\n"));
}
