// The record of a copy survives its text form whatever the names hold, and a damaged line only
// costs that file's keep.
#include "support/CopiedFiles.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace {

// Builds a record whose identities follow from `node` alone: the source gets `node` and the
// written file `node + 100`, so records for different nodes never compare equal. Size, times and
// mode are the same in each, which lets the tests below rebuild the expected record from the
// number instead of keeping it.
CopiedFile Copied(quint64 node, const QByteArray& digest = QByteArray())
{
    CopiedFile file;
    file.source = {1, node, true};
    file.mode = 0644;
    file.written = {2, node + 100, 42, 1700000000123456789, 1700000000987654321};
    file.digest = digest;
    return file;
}

// Takes a pointer so that the result of Find can be passed straight in. A name that was not found
// fails here and ends this helper before the pointer is used; the calling test goes on.
void ExpectSame(const CopiedFile* read, const CopiedFile& written)
{
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->source, written.source);
    EXPECT_EQ(read->mode, written.mode);
    EXPECT_TRUE(read->written == written.written);
    EXPECT_EQ(read->digest, written.digest);
}

TEST(CopiedFiles, NamesWithSeparatorsAndEscapesComeBackAsTheyWere)
{
    // Tab and newline are the separators of the text form, so they have to be escaped inside a
    // name. "x%41" would come back as "xA" if a percent sign were not escaped itself, and the last
    // name is not valid UTF-8.
    const QList<QByteArray> names = {"Unit1/Cubes/tile 1.dat", "a\tb/c\nd.dat", "100%/x%41.dat",
                                     "\xff\xfe/not-utf8"};
    CCopiedFiles files;
    for (int i = 0; i < names.size(); ++i)
        files.Add(names[i], Copied(quint64(i), i == 0 ? "ab12" : ""));
    CCopiedFiles read;
    read.AddFromBytes(files.Bytes());
    ASSERT_EQ(read.Count(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        ExpectSame(read.Find(names[i]), Copied(quint64(i), i == 0 ? "ab12" : ""));
}

TEST(CopiedFiles, DamagedLinesArePassedOver)
{
    CCopiedFiles files;
    files.Add("kept.dat", Copied(1));
    // One good line stands between two damaged ones, so reading has to go on after the first.
    // "cut" ends after three fields; "bad" has all ten, but an "x" where a number belongs. Its 420
    // is mode 0644 in decimal.
    const QByteArray bytes = "cut\t1\t2\n" + files.Bytes() + "bad\tx\t2\t420\t2\t3\t4\t5\t6\t\n";
    CCopiedFiles read;
    read.AddFromBytes(bytes);
    EXPECT_EQ(read.Count(), 1u);
    ExpectSame(read.Find("kept.dat"), Copied(1));
}

// A source file counts as unchanged only when identity, size, time and mode all hold.
TEST(CopiedFiles, UnchangedSourceNeedsEveryPartOfTheRecord)
{
    CCopiedFiles files;
    files.Add("a.dat", Copied(7));
    TreeEntry file;
    file.relativePath = "a.dat";
    file.identity = {1, 7, true};
    file.size = 42;
    file.modifiedSeconds = 1700000000;
    // Together with the seconds this is the recorded time: 1700000000 s and 123456789 ns make
    // 1700000000123456789.
    file.modifiedNanoseconds = 123456789;
    // The walk's mode carries the file type bits as well, the record only 0644, so a match depends
    // on the permission bits alone.
    file.mode = 0100644;
    EXPECT_NE(files.FindUnchanged(file), nullptr);
    const std::vector<std::function<void(TreeEntry&)>> changes = {
        [](TreeEntry& e) { e.identity.node = 8; },
        [](TreeEntry& e) { e.size = 43; },
        [](TreeEntry& e) { e.modifiedNanoseconds = 0; },
        [](TreeEntry& e) { e.mode = 0100600; },
        [](TreeEntry& e) { e.relativePath = "b.dat"; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Starts from the matching entry each time, so exactly one part differs and a match can be
        // blamed on that part.
        TreeEntry changed = file;
        changes[i](changed);
        EXPECT_EQ(files.FindUnchanged(changed), nullptr) << i;
    }
}

} // namespace
