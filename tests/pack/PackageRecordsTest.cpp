// The records of the package folders this program made: read back whatever the file holds,
// bounded, and telling a recorded folder from one made anew in its place.
#include "pack/PackFixture.h"

#include "pack/PackageRecords.h"
#include "platform/NativePath.h"
#include "support/FileSystem.h"

#include <QDir>

namespace {

// One whole file content as `bytes`, and the number of records the parser must still get out of
// it.
struct DamagedCase {
    const char* name;
    QByteArray bytes;
    int records;  // how many are read
};

class DamagedRecordsTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRecordsTest, UnreadableLinesArePassedOver)
{
    // Only the count is compared, so a case shows that damage neither adds a record nor costs a
    // readable neighbour, not what the record holds.
    EXPECT_EQ(int(ParsePackageRecords(GetParam().bytes).size()), GetParam().records);
}

// Two numbers and two Base64 texts, parted by single spaces: "1 2 L2Evb3V0 L2Evc3Jj". Base64
// contains no space or line break, so a path cannot split its own line.
const QByteArray kGoodLine = "1 2 " + QByteArray("/a/out").toBase64() + ' '
                             + QByteArray("/a/src").toBase64() + '\n';

// The foreign file holds a good line yet gives 0, because without the header line nothing counts.
// The cut-off line keeps 12 characters, "1 2 L2Evb3V0", and so ends before its fourth field. The
// garbage needs its explicit length of 10, since it begins with a zero byte; it also splits into
// four fields, so its content must rule it out, not the field count.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedRecordsTest,
    ::testing::Values(
        DamagedCase{"empty_file", QByteArray(), 0},
        DamagedCase{"header_only", "ferrolo package records 1\n", 0},
        DamagedCase{"foreign_file", "[General]\nkey=value\n" + kGoodLine, 0},
        DamagedCase{"good_line", "ferrolo package records 1\n" + kGoodLine, 1},
        DamagedCase{"cut_off_last_line",
                    "ferrolo package records 1\n" + kGoodLine + kGoodLine.left(12), 1},
        DamagedCase{"numbers_that_are_none",
                    "ferrolo package records 1\nx 2 L2Evb3V0 L2Evc3Jj\n1 -y L2Evb3V0 L2Evc3Jj\n", 0},
        DamagedCase{"bad_base64", "ferrolo package records 1\n1 2 !!!! L2Evc3Jj\n" + kGoodLine, 1},
        DamagedCase{"binary_garbage",
                    "ferrolo package records 1\n" + QByteArray("\0\xff\x01 \x02 \x03 \x04\n", 10)
                        + kGoodLine,
                    1}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(PackageRecordsTest, AnyNameSurvivesTheFile)
{
    // The name holds both separators of the format, a space and a line break, plus a control
    // character and the byte 0xff, which is not valid UTF-8.
    const QString odd = PathFromNativeBytes(QByteArray("/data/a b\nc\xff\x01 d"));
    const std::vector<PackageRecord> written{
        PackageRecord{odd, FileIdentity{7, 9, true}, QStringLiteral("/src/Plant 1")}};

    const std::vector<PackageRecord> read = ParsePackageRecords(PackageRecordsBytes(written));

    // Must stop the test on a wrong count, since `read[0]` of an empty vector is undefined.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].path, odd);
    EXPECT_EQ(read[0].source, QStringLiteral("/src/Plant 1"));
    EXPECT_EQ(read[0].identity, (FileIdentity{7, 9, true}));
}

class RecordedFoldersTest : public PackTest {
protected:
    void SetUp() override
    {
        // Every test starts with no records; the test program's state folder is its own.
        DeletePath(PackageRecordsPath());
    }
};

TEST_F(RecordedFoldersTest, AFolderIsOursOnlyForItsSourceAndWhileItIsTheSameFolder)
{
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    // The folder exists but nothing was recorded, so existence alone is not enough.
    EXPECT_FALSE(IsRecordedPackage(out, source));

    ASSERT_TRUE(RecordMadePackage(out, source));

    EXPECT_TRUE(IsRecordedPackage(out, source));
    EXPECT_TRUE(IsRecordedPackage(out + QStringLiteral("/"), source));
    EXPECT_FALSE(IsRecordedPackage(out, tree.Path(QStringLiteral("other"))));
    // Made anew in its place (the old one kept until then, so its number is not reused).
    QDir().rename(out, tree.Path(QStringLiteral("old")));
    // Path and source now match the record again; only the folder's identity can tell the two
    // apart.
    tree.MakeFolder(QStringLiteral("out"));
    EXPECT_FALSE(IsRecordedPackage(out, source));
    // Moved elsewhere: another path.
    EXPECT_FALSE(IsRecordedPackage(tree.Path(QStringLiteral("old")), source));
}

TEST_F(RecordedFoldersTest, TheOldestRecordsGoBeyondTheBound)
{
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    // Five too many: out0 to out4 must drop out, and out5 becomes the oldest record kept.
    const int made = kMaxPackageRecords + 5;
    for (int i = 0; i < made; ++i)
        ASSERT_TRUE(RecordMadePackage(tree.MakeFolder(QStringLiteral("out%1").arg(i)), source));
    // Recording one again replaces its record.
    ASSERT_TRUE(RecordMadePackage(tree.Path(QStringLiteral("out%1").arg(made - 1)), source));

    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(PackageRecordsPath(), bytes));
    EXPECT_EQ(int(ParsePackageRecords(bytes).size()), kMaxPackageRecords);
    // The folder out4 is still on disk, so the refusal comes from its dropped record.
    EXPECT_FALSE(IsRecordedPackage(tree.Path(QStringLiteral("out4")), source));
    // Had the repeated recording added a second entry instead of replacing the first, out5 would
    // have been pushed out too.
    EXPECT_TRUE(IsRecordedPackage(tree.Path(QStringLiteral("out5")), source));
    EXPECT_TRUE(IsRecordedPackage(tree.Path(QStringLiteral("out%1").arg(made - 1)), source));
}

TEST_F(RecordedFoldersTest, ADamagedRecordsFileIsReplacedByTheNextRecord)
{
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    ASSERT_TRUE(RecordMadePackage(out, source));
    // The length of 13 is given so that the two zero bytes at the end are written as well.
    ASSERT_TRUE(WriteFileReplacing(PackageRecordsPath(), QByteArray("\xff\xfe garbage\n\0\0", 13)));

    EXPECT_FALSE(IsRecordedPackage(out, source));
    ASSERT_TRUE(RecordMadePackage(out, source));
    EXPECT_TRUE(IsRecordedPackage(out, source));
}

TEST_F(RecordedFoldersTest, TheRecordsLiveInTheStateFolder)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // With an empty value the expected path would shrink to "/ferrolo/packages", so the variable
    // must be set for this test.
    ASSERT_FALSE(state.isEmpty());
    // `cleanPath` drops a trailing slash, so "/tmp/state/" expects "/tmp/state/ferrolo/packages",
    // without a doubled separator.
    EXPECT_EQ(PackageRecordsPath(), QDir::toNativeSeparators(QDir::cleanPath(state)
                                                             + QStringLiteral("/ferrolo/packages")));
}

} // namespace
