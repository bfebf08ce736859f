// The zip writer: archives read back by independent readers (QuaZip, Python's zipfile, unzip,
// a streaming bsdtar), names kept as bytes, Zip64 where it is needed, and every failure,
// a full disk at the last write included, leaving no archive behind.
#include "global/ZipWriter.h"
#include "global/ZipReader.h"

#include "ArchiveReaders.h"
#include "common/FileSizeLimit.h"
#include "common/RequiredTools.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <filesystem>

#include <quazip/quazip.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Builds archives with the zip writer and checks them through outside readers and the files left
// on disk. A successful archive takes Open, then AddFolder and AddFile in entry order, then
// Finish, and is read only after that. AddBytes carries most content: it puts the bytes into a
// temporary file, describes them with Info and passes both to the writer. The content is
// repeatable, so expected hashes, sizes and compression methods hold from run to run. Later tests
// break the sequence by an existing target, a missing Finish, a stop, a wrong size or a size
// limit, and look for a file left behind.
constexpr qint64 kTime = 1700000000;  // 2023-11-14 22:13:20 UTC

// Noise that deflate cannot shrink. The generator starts from a fixed seed, so the same size and
// seed give the same bytes in every run; entries that should differ in content need different
// seeds or sizes.
QByteArray RandomBytes(int size, quint32 seed = 42)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Repetitive markup that deflates well. Whole numbered lines are appended until the size is
// reached and the surplus is cut, so the last line may be partial: the result has exactly `size`
// bytes, and a size of 0 gives an empty array.
QByteArray TextBytes(int size)
{
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += "<Site id=\"" + QByteArray::number(line) + "\" name=\"Unit\"/>\r\n";
    return text.left(size);
}

// The text a reader shows for an entry's DOS time, which is local time without a zone, so it is
// converted with the zone of the machine running the test. An odd second drops to the even one
// before it: kTime + 61 is 1700000061 and is expected as 1700000060.
std::string LocalTimeText(qint64 seconds)
{
    // The DOS time holds even seconds only.
    return QDateTime::fromSecsSinceEpoch(seconds - seconds % 2)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .toStdString();
}

// The mode is given as bare permission bits, without a file type. The size is only what the caller
// states; the size tests pass one that differs from the content on purpose.
ZipEntryInfo Info(const QByteArray& name, quint64 size = 0, quint32 mode = 0644, qint64 modified = kTime)
{
    ZipEntryInfo info;
    info.name = name;
    info.size = size;
    info.mode = mode;
    info.modified = modified;
    return info;
}

// `content` in a nameless file, open at its start.
bool ContentFile(const QByteArray& content, CNativeFile& file)
{
    // Writing leaves the position at the end of the content, so without the seek a reader would
    // start there and find nothing.
    return file.CreateTemporary() && file.Write(content.constData(), content.size()) && file.Seek(0);
}

// Adds content by way of an open file, stating its true size. A false result means either that the
// temporary file could not be made or that the writer refused the entry. The file is closed when
// this returns, so the writer must be done with it by the end of AddFile.
bool AddBytes(CZipWriter& writer, const QByteArray& name, const QByteArray& content,
              ZipCompression compression = ZipCompression::DeflateWhenSmaller, quint32 mode = 0644,
              qint64 modified = kTime)
{
    CNativeFile file;
    if (!ContentFile(content, file))
        return false;
    return writer.AddFile(Info(name, static_cast<quint64>(content.size()), mode, modified), file,
                          compression);
}

class ZipWriterTest : public ::testing::Test {
protected:
    // Only names the path and creates nothing: the writer must make the file itself, as it refuses
    // one that already exists.
    QString ArchivePath() const { return tree.Path(QStringLiteral("a.zpk")); }

    // A member of the fixture, so it outlives writers declared in a test body; their destructors
    // may still have a partial archive to remove here.
    TempTree tree;
};

// ---------------------------------------------------------------------------------------
// What readers get back

struct Written {
    QByteArray name;
    QByteArray content;
    ZipCompression compression;
    // Method numbers of the zip format: 0 is stored, 8 is deflated. A row that asks for
    // DeflateWhenSmaller still expects 0 when its content is noise or empty.
    int method;  // what the archive must hold
    quint32 mode;
    // Octal 0100000 marks a regular file. The permissions are evened out: a mode with the owner's
    // execute bit becomes 0755 and the others 0644, so 0640, 0600 and 0664 all come back as
    // 0100644.
    quint32 archivedMode;  // type and permissions the entry carries
    bool inMemory = false;  // handed over as bytes rather than as a device to read
};

TEST_F(ZipWriterTest, ReadersGetEveryEntryBackAsWritten)
{
    REQUIRE_TOOLS("python3", "unzip", "bsdtar");
    const std::vector<Written> files = {
        {"Plant/a.xml", TextBytes(200 * 1024), ZipCompression::DeflateWhenSmaller, 8, 0640, 0100644},
        // More than one block: sizes and CRC are written into the local header afterwards.
        {"Plant/big.xml", TextBytes(2 * 1024 * 1024 + 4097), ZipCompression::DeflateWhenSmaller, 8, 0644, 0100644},
        // Content that does not shrink is stored whatever its name.
        {"Plant/noise.bin", RandomBytes(3 * 1024 * 1024 + 17), ZipCompression::DeflateWhenSmaller, 0, 0755, 0100755},
        {"Plant/small-noise.bin", RandomBytes(5000, 7), ZipCompression::DeflateWhenSmaller, 0, 0644, 0100644},
        // Deflate would save its run of zeros, some 1 %: not worth what reading it back costs.
        {"Plant/nearly-noise.bin", QByteArray(800, '\0') + RandomBytes(64 * 1024, 9),
         ZipCompression::DeflateWhenSmaller, 0, 0644, 0100644},
        // Shrinks well past its first bytes of noise: deflated.
        {"Plant/noisy-start.xml", RandomBytes(600, 11) + TextBytes(64 * 1024),
         ZipCompression::DeflateWhenSmaller, 8, 0644, 0100644},
        {"Plant/t0.jpg", TextBytes(10000), ZipCompression::Store, 0, 0600, 0100644},
        {"Plant/empty.txt", QByteArray(), ZipCompression::DeflateWhenSmaller, 0, 0644, 0100644},
        {"Plant/memory.xml", TextBytes(300 * 1024), ZipCompression::DeflateWhenSmaller, 8, 0644, 0100644, true},
        {"Plant/memory.png", RandomBytes(1 << 20, 3), ZipCompression::Store, 0, 0664, 0100644, true},
    };
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        ASSERT_TRUE(writer.AddFolder(Info("Plant", 0, 0750)));
        for (const Written& file : files) {
            if (file.inMemory) {
                ASSERT_TRUE(writer.AddFile(Info(file.name, quint64(file.content.size()), file.mode),
                                           file.content, file.compression));
            } else {
                ASSERT_TRUE(AddBytes(writer, file.name, file.content, file.compression, file.mode));
            }
        }
        ASSERT_TRUE(writer.AddFolder(Info("Plant/Empty/", 0, 0700, kTime + 61)));
        ASSERT_TRUE(writer.Finish()) << writer.ErrorText().toStdString();
    }

    const QMap<QString, QuaZipEntry> quazip = ReadWithQuaZip(ArchivePath());
    ASSERT_EQ(quazip.size(), static_cast<int>(files.size()) + 2);
    for (const Written& file : files) {
        EXPECT_EQ(quazip.value(QString::fromUtf8(file.name)).content, file.content) << file.name.constData();
        EXPECT_EQ(quazip.value(QString::fromUtf8(file.name)).method, file.method) << file.name.constData();
    }

    const PythonListing python = ReadWithPython(ArchivePath());
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), files.size() + 2);
    EXPECT_EQ(python.entries.front().name, QByteArray("Plant/"));
    EXPECT_EQ(python.entries.front().mode, 040755u);
    EXPECT_EQ(python.entries.back().name, QByteArray("Plant/Empty/"));
    EXPECT_EQ(python.entries.back().localTime.toStdString(), LocalTimeText(kTime + 61));
    for (size_t i = 0; i < files.size(); ++i) {
        const PythonEntry& entry = python.entries[i + 1];
        EXPECT_EQ(entry.name, files[i].name);
        EXPECT_EQ(entry.sha256, Sha256Hex(files[i].content)) << entry.name.constData();
        EXPECT_EQ(entry.mode, files[i].archivedMode) << entry.name.constData();
        EXPECT_EQ(entry.localTime.toStdString(), LocalTimeText(kTime)) << entry.name.constData();
        EXPECT_FALSE(entry.utf8Flag);
    }

    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), ArchivePath()}).exitCode, 0);
    // A streaming reader sees only the local headers: their sizes must be right.
    QByteArray all;
    for (const Written& file : files)
        all += file.content;
    const ToolRun streamed = RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), QStringLiteral("-")},
                                     ArchivePath());
    EXPECT_EQ(streamed.exitCode, 0);
    EXPECT_TRUE(streamed.output == all) << "streamed " << streamed.output.size() << " of " << all.size();
}

#ifdef Q_OS_UNIX
TEST_F(ZipWriterTest, UnzipRestoresTimesAndPlainPermissions)
{
    REQUIRE_TOOLS("unzip");
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        ASSERT_TRUE(writer.AddFolder(Info("Plant", 0, 0750, kTime - 3600)));
        ASSERT_TRUE(AddBytes(writer, "Plant/run.sh", "#!/bin/sh\n", ZipCompression::DeflateWhenSmaller, 0751,
                             kTime + 1));
        ASSERT_TRUE(AddBytes(writer, "Plant/t.jpg", RandomBytes(70000), ZipCompression::Store, 0604, kTime + 3));
        ASSERT_TRUE(writer.Finish()) << writer.ErrorText().toStdString();
    }
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    ASSERT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), ArchivePath(), QStringLiteral("-d"), out})
                  .exitCode,
              0);

    struct Expected {
        const char* path;
        qint64 modified;  // to the second: the extended timestamp holds UTC seconds
        mode_t mode;
    };
    for (const Expected& expected : {Expected{"out/Plant", kTime - 3600, 0755},
                                     Expected{"out/Plant/run.sh", kTime + 1, 0755},
                                     Expected{"out/Plant/t.jpg", kTime + 3, 0644}}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(tree.Path(QString::fromLatin1(expected.path))).constData(), &status), 0)
            << expected.path;
        EXPECT_EQ(status.st_mtime, expected.modified) << expected.path;
        EXPECT_EQ(status.st_mode & 07777, expected.mode) << expected.path;
    }
}
#endif

// ---------------------------------------------------------------------------------------
// Names are bytes

struct NameRow {
    const char* rowName;
    QByteArray name;
    // True only for a name that is valid UTF-8 and has bytes beyond ASCII. Other names keep their
    // bytes but must not claim an encoding.
    bool utf8Flag;
};

// Takes the path and tree helpers from the plain fixture and adds a name row to each test.
class ZipWriterNameTest : public ZipWriterTest, public ::testing::WithParamInterface<NameRow> {};

TEST_P(ZipWriterNameTest, KeepsTheNameBytesAndFlagsOnlyUtf8BeyondAscii)
{
    REQUIRE_TOOLS("python3", "unzip");
    const NameRow& row = GetParam();
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        ASSERT_TRUE(AddBytes(writer, row.name, "content"));
        ASSERT_TRUE(writer.Finish()) << writer.ErrorText().toStdString();
    }
    const PythonListing python = ReadWithPython(ArchivePath());
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), 1u);
    EXPECT_EQ(python.entries[0].name, row.name);
    EXPECT_EQ(python.entries[0].utf8Flag, row.utf8Flag);

#ifdef Q_OS_UNIX
    // unzip restores the very bytes as the file's name.
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    ASSERT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), ArchivePath(), QStringLiteral("-d"), out})
                  .exitCode,
              0);
    const std::string path = QFile::encodeName(out).toStdString() + "/" + row.name.toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(path)));
#endif
}

// The two invalid rows fail in different ways. In the Latin-1 one, \xe4 would begin a three-byte
// sequence but a plain n follows; in the cut one, \xe6 needs two more bytes and has only \x9d
// before the dot.
INSTANTIATE_TEST_SUITE_P(
    Names, ZipWriterNameTest,
    ::testing::Values(NameRow{"ascii", "Plant.txt", false},
                      NameRow{"utf8", "Pl\xc3\xa4nt \xe6\x9d\xb1.txt", true},
                      NameRow{"latin1_bytes_not_utf8", "Pl\xe4nt.txt", false},
                      NameRow{"cut_utf8_sequence", "Pl\xe6\x9d.txt", false}),
    [](const ::testing::TestParamInfo<NameRow>& info) { return std::string(info.param.rowName); });

// ---------------------------------------------------------------------------------------
// Zip64

TEST_F(ZipWriterTest, MoreThan65535EntriesGetZip64EndRecords)
{
    REQUIRE_TOOLS("python3", "unzip");
    constexpr int kFolders = 70000;
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        for (int i = 0; i < kFolders; ++i)
            ASSERT_TRUE(writer.AddFolder(Info("f" + QByteArray::number(i), 0, 0755)));
        ASSERT_TRUE(AddBytes(writer, "last.txt", "the last entry"));
        ASSERT_TRUE(writer.Finish()) << writer.ErrorText().toStdString();
    }
    const PythonListing python = ReadWithPython(ArchivePath(), false);
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), static_cast<size_t>(kFolders) + 1);
    EXPECT_EQ(python.entries.back().name, QByteArray("last.txt"));
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), ArchivePath()}).exitCode, 0);
    QuaZip quazip(ArchivePath());
    ASSERT_TRUE(quazip.open(QuaZip::mdUnzip));
    EXPECT_EQ(quazip.getEntriesCount(), kFolders + 1);
}

// Readers take a Zip64 locator wherever its signature lies right before the end record. The
// last central record ends with a 7-byte name and the 9-byte time field, so the 4 bytes there
// are the last entry's offset: an entry that begins at 0x07064B50 ("PK\6\7") puts the
// signature in place, and the writer then writes a real locator.
TEST_F(ZipWriterTest, DirectoryEndingInTheBytesOfALocatorGetsARealOne)
{
    REQUIRE_TOOLS("python3");
    constexpr quint64 kSignatureOffset = 0x07064B50;
    const auto write = [this](quint64 firstSize) {
        CNativeFile first;
        const bool made = first.CreateTemporary() && first.Truncate(firstSize) && first.Seek(0);
        CZipWriter writer;
        return made && writer.Open(ArchivePath())
               && writer.AddFile(Info("first", firstSize), first, ZipCompression::Store)
               && AddBytes(writer, "last.tx", "content") && writer.Finish();
    };
    const auto lastOffset = [this]() {
        CZipFileInput input(ArchivePath());
        CZipReader reader(input);
        return reader.ReadDirectory() && reader.Entries().size() == 2 ? reader.Entries()[1].localOffset : 0;
    };
    ASSERT_TRUE(write(0));
    const quint64 headers = lastOffset();
    ASSERT_GT(headers, 0u);
    ASSERT_TRUE(QFile::remove(ArchivePath()));
    ASSERT_TRUE(write(kSignatureOffset - headers));
    ASSERT_EQ(lastOffset(), kSignatureOffset);

    CZipFileInput input(ArchivePath());
    CZipReader reader(input);
    ASSERT_TRUE(reader.ReadDirectory());
    EXPECT_TRUE(reader.Problems().empty());
    const PythonListing python = ReadWithPython(ArchivePath(), false);
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), 2u);
    EXPECT_EQ(python.entries[1].name, QByteArray("last.tx"));
}

// A control character is no part of a name Windows holds, and with one a name can spell the
// signature of an end record.
TEST_F(ZipWriterTest, RefusesANameWithAControlCharacter)
{
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        EXPECT_FALSE(AddBytes(writer, QByteArray("Pl\x05\x06nt.txt"), "content"));
        EXPECT_TRUE(writer.ErrorText().contains(QStringLiteral("control character")));
    }
    EXPECT_FALSE(QFile::exists(ArchivePath()));
}

#ifdef Q_OS_UNIX
// Kept out of the default run (it writes more than 4 GiB and takes minutes); the CTest test
// labelled "slow" runs it.
TEST_F(ZipWriterTest, DISABLED_EntriesOf4GiBAndMoreAreReadableByEveryReader)
{
    REQUIRE_TOOLS("python3", "unzip", "bsdtar", "sh");
    constexpr quint64 kBig = (quint64(4) << 30) + (1 << 20) + 3;
    // The stored copy takes real disk; the deflated one shrinks to a few megabytes.
    if (QStorageInfo(tree.Path()).bytesAvailable() < qint64(kBig + (quint64(1) << 30)))
        GTEST_SKIP() << "needs about 5 GiB free in " << tree.Path().toStdString();
    // A sparse file: its zeros cost no disk, and a tail of noise ends it.
    const QString bigPath = tree.WriteFile(QStringLiteral("big.bin"), QByteArray());
    const QByteArray tail = RandomBytes(4096);
    {
        QFile big(bigPath);
        ASSERT_TRUE(big.open(QIODevice::ReadWrite));
        ASSERT_TRUE(big.seek(static_cast<qint64>(kBig) - tail.size()));
        ASSERT_EQ(big.write(tail), tail.size());
    }
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        for (const auto& [name, compression] :
             {std::make_pair(QByteArray("stored.jpg"), ZipCompression::Store),
              std::make_pair(QByteArray("deflated.xml"), ZipCompression::DeflateWhenSmaller)}) {
            CNativeFile big;
            ASSERT_TRUE(big.OpenRead(bigPath));
            ASSERT_TRUE(writer.AddFile(Info(name, kBig, 0640), big, compression))
                << writer.ErrorText().toStdString();
        }
        // Its local header lies past 4 GiB.
        ASSERT_TRUE(AddBytes(writer, "after.txt", "after the big ones", ZipCompression::DeflateWhenSmaller, 0600));
        ASSERT_TRUE(writer.Finish()) << writer.ErrorText().toStdString();
    }
    QFile::remove(bigPath);

    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), ArchivePath()}).exitCode, 0);
    const ToolRun streamed = RunTool(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                           QStringLiteral("bsdtar -xOf - | wc -c")},
                                     ArchivePath());
    EXPECT_EQ(streamed.output.trimmed().toULongLong(), 2 * kBig + 18);
    // unzip has checked every CRC; Python reads the sizes and offsets of the directory.
    const PythonListing python = ReadWithPython(ArchivePath(), false);
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), 3u);
    EXPECT_EQ(python.entries[0].method, 0);
    EXPECT_EQ(python.entries[1].method, 8);
    for (const PythonEntry& entry : python.entries)
        EXPECT_EQ(entry.mode & 07777, 0644u) << entry.name.constData();
    EXPECT_EQ(python.entries[0].size, kBig);
    EXPECT_EQ(python.entries[1].size, kBig);
    EXPECT_EQ(python.entries[2].size, 18u);
    // The strict reader of --verify takes its Zip64 headers and end records.
    CZipFileInput input(ArchivePath());
    CZipReader reader(input);
    ASSERT_TRUE(reader.ReadDirectory());
    ASSERT_TRUE(reader.ReadContents([](const ZipReaderEntry&) { return CZipReader::ContentSink(); },
                                    CStopToken::Never(), ProgressReport()));
    EXPECT_TRUE(reader.Problems().empty()) << reader.Problems().front().text.toStdString();
}
#endif

// ---------------------------------------------------------------------------------------
// Failures leave no archive

TEST_F(ZipWriterTest, NeverReplacesAnExistingFile)
{
    tree.WriteFile(QStringLiteral("a.zpk"), "someone else's file");
    CZipWriter writer;
    EXPECT_FALSE(writer.Open(ArchivePath()));
    EXPECT_TRUE(writer.ErrorText().startsWith(QStringLiteral("cannot create ") + ArchivePath() + QStringLiteral(": ")))
        << writer.ErrorText().toStdString();
    // After a failed Open the writer accepts nothing more, and Finish reports failure too. The
    // other file is read after these calls, so they are shown not to touch it either.
    EXPECT_FALSE(writer.AddFolder(Info("Plant")));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("a.zpk")), QByteArray("someone else's file"));
}

// Finish is what makes an archive stay. A writer destroyed without it takes its file along, even
// though every entry so far was added successfully.
TEST_F(ZipWriterTest, AnArchiveLeftUnfinishedIsRemoved)
{
    {
        CZipWriter writer;
        ASSERT_TRUE(writer.Open(ArchivePath()));
        ASSERT_TRUE(AddBytes(writer, "a.txt", TextBytes(3 * 1024 * 1024)));
        // Shows that the file really was on disk, so its absence after the block means it was
        // removed.
        EXPECT_TRUE(tree.Exists(QStringLiteral("a.zpk")));
    }
    EXPECT_FALSE(tree.Exists(QStringLiteral("a.zpk")));
}

// The progress callback itself asks for the stop, which makes the moment exact: the request comes
// during the second block of big.bin, and the writer must notice it before the third.
TEST_F(ZipWriterTest, StopRemovesThePartialFile)
{
    // The reports and the token are declared before the writer and so outlive it; the callback
    // holds references to both.
    std::vector<quint64> reports;
    CStopToken stop;
    CZipWriter writer;
    ASSERT_TRUE(writer.Open(ArchivePath(), stop, [&reports, &stop](quint64 done) {
        reports.push_back(done);
        if (done >= 2 * 1024 * 1024)
            stop.Request();
    }));
    ASSERT_TRUE(AddBytes(writer, "small.txt", "small"));
    EXPECT_FALSE(AddBytes(writer, "big.bin", RandomBytes(5 * 1024 * 1024)));
    // Tells a stop apart from an error. The file is already gone here, while the writer still
    // exists.
    EXPECT_TRUE(writer.Stopped());
    EXPECT_FALSE(tree.Exists(QStringLiteral("a.zpk")));
    // Per block, with the bytes of all entries so far; nothing after the stop.
    EXPECT_EQ(reports, (std::vector<quint64>{5, 5 + (1 << 20), 5 + (2 << 20)}));
    EXPECT_FALSE(writer.Finish());
}

struct SizeRow {
    const char* rowName;
    int statedSize;
    int actualSize;
};

// Serves two suites: the alias below gives the in-memory test a suite name of its own, and with it
// a separate set of rows.
class ZipWriterSizeTest : public ZipWriterTest, public ::testing::WithParamInterface<SizeRow> {};

using ZipWriterMemorySizeTest = ZipWriterSizeTest;

// Bytes in memory cannot be read again for a better answer, so a size that is off by one in either
// direction ends the archive at once. It counts as a failure and not as a stop, and the file is
// gone before the writer is destroyed.
TEST_P(ZipWriterMemorySizeTest, ContentInMemoryThatIsNotItsStatedSizeFailsTheArchive)
{
    const SizeRow& row = GetParam();
    CZipWriter writer;
    ASSERT_TRUE(writer.Open(ArchivePath()));
    const QByteArray bytes = TextBytes(row.actualSize);
    const ZipEntryInfo info = Info("a.txt", static_cast<quint64>(row.statedSize));
    EXPECT_FALSE(writer.AddFile(info, bytes, ZipCompression::DeflateWhenSmaller));
    // The writer's own words, naming the entry.
    EXPECT_EQ(writer.ErrorText(), QStringLiteral("a.txt: changed while it was read"));
    EXPECT_FALSE(writer.Stopped());
    EXPECT_FALSE(tree.Exists(QStringLiteral("a.zpk")));
}

// An open file that holds more or fewer bytes than stated has changed since it was looked
// at: it is read once more from its start, and a steady file then comes whole, described by
// what was read.
TEST_P(ZipWriterSizeTest, FileThatIsNotItsStatedSizeIsReadAgainWhole)
{
    const SizeRow& row = GetParam();
    CZipWriter writer;
    ASSERT_TRUE(writer.Open(ArchivePath()));
    const QByteArray bytes = TextBytes(row.actualSize);
    CNativeFile content;
    ASSERT_TRUE(ContentFile(bytes, content));
    ASSERT_TRUE(AddBytes(writer, "before.txt", "before"));
    // Starts as true so that the check for false below proves AddFile has set it.
    bool changed = true;
    ASSERT_TRUE(writer.AddFile(Info("a.txt", static_cast<quint64>(row.statedSize)), content,
                               ZipCompression::DeflateWhenSmaller, &changed));
    // An entry on each side of the re-read one shows that the archive stays in step: had the first
    // attempt left bytes behind or a wrong offset, after.txt would not read back.
    ASSERT_TRUE(AddBytes(writer, "after.txt", "after"));
    ASSERT_TRUE(writer.Finish());
    EXPECT_FALSE(changed);

    const PythonListing python = ReadWithPython(ArchivePath());
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), 3u);
    EXPECT_EQ(python.entries[1].name, QByteArray("a.txt"));
    // The directory must hold the size that was read, for instance 999, and not the stated 1000.
    EXPECT_EQ(python.entries[1].size, quint64(bytes.size()));
    EXPECT_EQ(python.entries[1].sha256, Sha256Hex(bytes));
    EXPECT_EQ(ReadWithQuaZip(ArchivePath()).value(QStringLiteral("after.txt")).content,
              QByteArray("after"));
}

// One byte off in each direction, once for content within a single block of 1 MiB and once for
// content around 3 MiB, where the difference shows only after several blocks.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ZipWriterSizeTest,
    ::testing::Values(SizeRow{"shorter_small", 1000, 999}, SizeRow{"longer_small", 1000, 1001},
                      SizeRow{"shorter_large", 3 << 20, (3 << 20) - 1},
                      SizeRow{"longer_large", 3 << 20, (3 << 20) + 1}),
    [](const ::testing::TestParamInfo<SizeRow>& info) { return std::string(info.param.rowName); });

INSTANTIATE_TEST_SUITE_P(
    Sizes, ZipWriterMemorySizeTest,
    ::testing::Values(SizeRow{"shorter", 1000, 999}, SizeRow{"longer", 1000, 1001}),
    [](const ::testing::TestParamInfo<SizeRow>& info) { return std::string(info.param.rowName); });

#ifdef Q_OS_UNIX
// A full disk, played by a file-size limit in a child process: every write up to the last
// byte of the end record is checked.
struct LimitRow {
    const char* rowName;
    qint64 bytesShort;  // the limit lies this many bytes before the archive's end
};

// Keeps the archive's inputs on disk and writes the same archive on demand, first without a limit
// to learn its size and then under one.
class ZipWriterFullDiskTest : public ZipWriterTest, public ::testing::WithParamInterface<LimitRow> {
protected:
    // The entries' content lies in files made before the limit is set: the limit is for the
    // archive alone.
    void SetUp() override
    {
        tree.WriteFile(QStringLiteral("big.bin"), RandomBytes(3 * 1024 * 1024));
        tree.WriteFile(QStringLiteral("a.xml"), TextBytes(100000));
    }

    bool AddContentFile(CZipWriter& writer, const QByteArray& name, const QString& file) const
    {
        // The size is taken from the opened file, after OpenRead has succeeded, so the stated size
        // matches the content and cannot be the cause of a failure.
        CNativeFile content;
        return content.OpenRead(tree.Path(file))
               && writer.AddFile(Info(name, quint64(content.Size())), content,
                                 ZipCompression::DeflateWhenSmaller);
    }

    // Writes the test archive; true when Finish() succeeded.
    bool WriteArchive(const QString& path, QString* error) const
    {
        CZipWriter writer;
        // The chain ends at the first step that fails, so Finish runs only when every entry was
        // added. The error text is taken while the writer still exists.
        const bool written = writer.Open(path) && writer.AddFolder(Info("Plant"))
                             && AddContentFile(writer, "Plant/big.bin", QStringLiteral("big.bin"))
                             && AddContentFile(writer, "Plant/a.xml", QStringLiteral("a.xml"))
                             && writer.Finish();
        *error = writer.ErrorText();
        return written;
    }
};

TEST_P(ZipWriterFullDiskTest, LeavesNoArchiveAndReportsTheFailure)
{
    QString error;
    ASSERT_TRUE(WriteArchive(ArchivePath(), &error)) << error.toStdString();
    // Names, times, modes and content are the same in each call, so this size also holds for the
    // archive the child writes.
    const qint64 fullSize = QFileInfo(ArchivePath()).size();
    // The writer refuses an existing file, so the complete archive must go before the child can
    // create its own.
    ASSERT_TRUE(QFile::remove(ArchivePath()));

    // With bytesShort at 1 everything but the archive's final byte fits, and only a writer that
    // checks its very last write notices. The child reports through its return value, since
    // expectations failing there would not reach this process.
    const int result = RunWithFileSizeLimit(std::uint64_t(fullSize - GetParam().bytesShort), [&] {
        QString childError;
        if (WriteArchive(ArchivePath(), &childError))
            return 11;
        // The archive's file and the system's reason for the write that failed.
        if (!childError.startsWith(QStringLiteral("cannot write ") + ArchivePath() + QStringLiteral(": "))
            || !childError.endsWith(QStringLiteral("File too large")))
            return 12;
        // The writer inside WriteArchive has been destroyed by now, so this looks at what remains
        // after its cleanup.
        return QFileInfo::exists(ArchivePath()) ? 13 : 0;
    });
    // -1: no limit could be set; 11: reported success; 12: the error text does not say what
    // failed and why; 13: the partial file stayed.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(tree.Exists(QStringLiteral("a.zpk")));
}

// The zip end record takes 22 bytes when it has no comment, so 40 bytes short falls in the
// directory before it. 2 MiB short leaves room for only about a third of the noise in big.bin.
INSTANTIATE_TEST_SUITE_P(
    Limits, ZipWriterFullDiskTest,
    ::testing::Values(LimitRow{"last_byte_of_the_end_record", 1},
                      LimitRow{"inside_the_central_directory", 40},
                      LimitRow{"inside_the_last_entry", 30000},
                      LimitRow{"inside_a_large_entry", 2 * 1024 * 1024}),
    [](const ::testing::TestParamInfo<LimitRow>& info) { return std::string(info.param.rowName); });
#endif

} // namespace
