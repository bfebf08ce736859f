// Files opened by their native path: what each way of opening refuses, and that a name that is
// not UTF-8 names the entry of exactly those bytes.
#include "platform/NativeFile.h"

#include "common/TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// Exercises CNativeFile on real files in a temporary folder that each test gets afresh. Path
// builds names from raw bytes, while Put and Content prepare and inspect files through standard
// streams, so the results do not rest on the class under test. The tests cover writing and reading
// back, refusals to open, and temporary files.
class NativeFileTest : public ::testing::Test {
protected:
    // Only builds the path; nothing is created on disk.
    NativePath Path(const char* nameBytes) const
    {
        return NativePath(m_folder.Path()).Join(PathFromNativeBytes(nameBytes));
    }

    // A file that cannot be opened gives an empty string, so compare with content that is not
    // empty.
    static std::string Content(const NativePath& path)
    {
        std::ifstream file(path.Fs(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    static void Put(const NativePath& path, const std::string& content)
    {
        std::ofstream(path.Fs(), std::ios::binary) << content;
    }

    // Removed by the system's bytes: the names here are not UTF-8.
    TempTree m_folder;
};

TEST_F(NativeFileTest, WrittenFileCarriesItsNameBytesAndReadsBack)
{
    // Neither byte is valid here as UTF-8: \xE4 would need continuation bytes after it, and \xFF
    // never occurs in UTF-8.
    const NativePath path = Path("Pl\xE4nt-\xFF.bin");
    CNativeFile file;
    ASSERT_TRUE(file.CreateNew(path)) << file.ErrorText().toStdString();
    // Writing "XY" at offset 1 turns abcdef into aXYdef, and "g" must then land at offset 6,
    // giving aXYdefg with 7 bytes. Had WriteAt moved the position to 3, "g" would replace "d" and
    // the size would stay 6.
    ASSERT_TRUE(file.Write("abcdef", 6));
    ASSERT_TRUE(file.WriteAt(1, "XY", 2));
    ASSERT_TRUE(file.Write("g", 1));  // the position stayed after the rewrite
    EXPECT_EQ(file.Size(), 7);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(path.Name(), PathFromNativeBytes("Pl\xE4nt-\xFF.bin"));
    EXPECT_EQ(path.Parent().Text(), QDir::toNativeSeparators(m_folder.Path()));
    // Looks the name up from its raw bytes without NativePath, so a conversion error made alike in
    // both directions would still show.
    EXPECT_TRUE(fs::exists(fs::path(m_folder.Path().toStdString()) / "Pl\xE4nt-\xFF.bin"));

    CNativeFile reader;
    ASSERT_TRUE(reader.OpenRead(path));
    char bytes[16] = {};
    EXPECT_EQ(reader.Read(bytes, sizeof bytes), 7);
    EXPECT_EQ(std::string(bytes, 7), "aXYdefg");
    // At the end of the file Read gives 0.
    EXPECT_EQ(reader.Read(bytes, sizeof bytes), 0);
}

TEST_F(NativeFileTest, NewFileNeverReplacesWhatIsThere)
{
    const NativePath existing = Path("existing");
    Put(existing, "kept");
    CNativeFile file;
    EXPECT_FALSE(file.CreateNew(existing));
    EXPECT_FALSE(file.ErrorText().isEmpty());
    EXPECT_FALSE(file.IsOpen());
    // The refusal must also leave the content alone; an open that truncated first and failed later
    // would show here.
    EXPECT_EQ(Content(existing), "kept");
}

#ifndef Q_OS_WIN
TEST_F(NativeFileTest, LinkInTheFilesPlaceIsNeverWrittenThrough)
{
    const NativePath target = Path("target");
    const NativePath link = Path("link");
    Put(target, "kept");
    fs::create_symlink(target.Fs(), link.Fs());
    CNativeFile file;
    EXPECT_FALSE(file.CreateNew(link));
    // Following the link here would empty the target, so the link itself has to be refused.
    EXPECT_FALSE(file.CreateTruncated(link));
    EXPECT_EQ(Content(target), "kept");
    // Reading may follow it, unless the caller says no.
    EXPECT_TRUE(file.OpenRead(link));
    EXPECT_FALSE(file.OpenRead(link, false));
}

TEST_F(NativeFileTest, ReadingRefusesAPipeAndAFolderWithoutWaiting)
{
    const NativePath pipe = Path("pipe");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so an
    // open that waits would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CNativeFile file;
    EXPECT_FALSE(file.OpenRead(pipe));
    EXPECT_FALSE(file.OpenRead(NativePath(m_folder.Path())));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(NativeFileTest, TemporaryFileLeavesNoNameBehind)
{
    // TMPDIR belongs to the whole process, so its value is kept for restoring. Pointing it at the
    // test's folder makes any leftover name visible there.
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", NativePathBytes(m_folder.Path()));
    {
        CNativeFile file;
        ASSERT_TRUE(file.CreateTemporary()) << file.ErrorText().toStdString();
        // Checked while the file is still open: it must have no name even then.
        EXPECT_TRUE(fs::is_empty(m_folder.Path().toStdString()));
        ASSERT_TRUE(file.Write("list", 4));
        // After the write the position is 4, so reading without going back would find nothing.
        ASSERT_TRUE(file.Seek(0));
        char bytes[4] = {};
        EXPECT_EQ(file.Read(bytes, 4), 4);
        EXPECT_EQ(std::string(bytes, 4), "list");
    }
    EXPECT_TRUE(fs::is_empty(m_folder.Path().toStdString()));
    // A null value means the variable was unset, which differs from set but empty, so it is
    // removed again.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}
#endif

} // namespace
