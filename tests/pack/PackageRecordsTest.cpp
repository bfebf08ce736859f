// The records of the package folders this program made: read back whatever the file holds,
// bounded, and telling a recorded folder from one made anew in its place.
#include "pack/PackFixture.h"

#include "pack/PackageRecords.h"
#include "platform/FileIdentity.h"
#include "platform/NativePath.h"
#include "support/FileSystem.h"
#include "support/ReplacingWrite.h"

#include <QDir>

namespace {

// One damaged or whole records file and the number of records its bytes must yield. The name
// becomes the suffix of the generated test's name, so it has to be unique among the cases and made
// of letters, digits and underscores.
struct DamagedCase {
    const char* name;
    QByteArray bytes;
    int records;  // how many are read
};

class DamagedRecordsTest : public ::testing::TestWithParam<DamagedCase> {};

// Parsing has no failure result: a bad line costs only itself, and the good lines around it still
// count. The size is cast to int to match the signed `records` field.
TEST_P(DamagedRecordsTest, UnreadableLinesArePassedOver)
{
    EXPECT_EQ(int(ParsePackageRecords(GetParam().bytes).size()), GetParam().records);
}

// One record line: two identity numbers, then the package path and the source path in base64,
// separated by single spaces. It comes to "1 2 L2Evb3V0 L2Evc3Jj" and a line feed.
const QByteArray kGoodLine = "1 2 " + QByteArray("/a/out").toBase64() + ' '
                             + QByteArray("/a/src").toBase64() + '\n';

// The header decides first: `foreign_file` holds a good line, yet yields 0 because its first line
// is another. Under the right header each line stands alone. `left(12)` keeps "1 2 L2Evb3V0", a
// line without its source, so only the whole line before it counts. The garbage has four
// space-separated fields like a real line, and its length of 10 is given because it starts with a
// zero byte, where a plain C string would end.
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
    // The path holds a space and a line feed, which separate fields and lines in the file, and a
    // byte 0xFF that is not valid UTF-8. It is therefore built from native bytes instead of a
    // string literal.
    const QString odd = PathFromNativeBytes(QByteArray("/data/a b\nc\xff\x01 d"));
    const std::vector<PackageRecord> written{
        PackageRecord{odd, FileIdentity{7, 9, true}, QStringLiteral("/src/Plant 1")}};

    const std::vector<PackageRecord> read = ParsePackageRecords(PackageRecordsBytes(written));

    // Asserted, not merely expected, because indexing an empty vector below would be undefined.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].path, odd);
    EXPECT_EQ(read[0].source, QStringLiteral("/src/Plant 1"));
    EXPECT_EQ(read[0].identity, (FileIdentity{7, 9, true}));
}

class RecordedFoldersTest : public PackTest {
protected:
    // The bound and the "not recorded yet" checks depend on this clean start. Only the package
    // records are deleted here; a run has a record file of its own for each folder.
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
    EXPECT_FALSE(IsRecordedPackage(out, source));

    ASSERT_TRUE(RecordMadePackage(out, source));

    EXPECT_TRUE(IsRecordedPackage(out, source));
    // A trailing slash names the same folder, so paths have to be normalised before they are
    // compared.
    EXPECT_TRUE(IsRecordedPackage(out + QStringLiteral("/"), source));
    EXPECT_FALSE(IsRecordedPackage(out, tree.Path(QStringLiteral("other"))));
    // Made anew in its place (the old one kept until then, so its number is not reused).
    QDir().rename(out, tree.Path(QStringLiteral("old")));
    tree.MakeFolder(QStringLiteral("out"));
    // Path and source still match here; only the folder's identity differs from the recorded one.
    EXPECT_FALSE(IsRecordedPackage(out, source));
    // Moved elsewhere: another path.
    EXPECT_FALSE(IsRecordedPackage(tree.Path(QStringLiteral("old")), source));
}

TEST_F(RecordedFoldersTest, TheOldestRecordsGoBeyondTheBound)
{
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    // Five folders too many: out0 to out4 must go, and out5 to the last one fill the bound
    // exactly.
    const int made = kMaxPackageRecords + 5;
    for (int i = 0; i < made; ++i)
        ASSERT_TRUE(RecordMadePackage(tree.MakeFolder(QStringLiteral("out%1").arg(i)), source));
    // Recording one again replaces its record.
    ASSERT_TRUE(RecordMadePackage(tree.Path(QStringLiteral("out%1").arg(made - 1)), source));

    // The file itself is counted, as asking about single folders would not show how many records
    // are stored.
    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(PackageRecordsPath(), bytes));
    EXPECT_EQ(int(ParsePackageRecords(bytes).size()), kMaxPackageRecords);
    // These two mark the edge. Had the repeated record been added as a second one, out5 would have
    // been pushed out as well.
    EXPECT_FALSE(IsRecordedPackage(tree.Path(QStringLiteral("out4")), source));
    EXPECT_TRUE(IsRecordedPackage(tree.Path(QStringLiteral("out5")), source));
    EXPECT_TRUE(IsRecordedPackage(tree.Path(QStringLiteral("out%1").arg(made - 1)), source));
}

TEST_F(RecordedFoldersTest, ADamagedRecordsFileIsReplacedByTheNextRecord)
{
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    ASSERT_TRUE(RecordMadePackage(out, source));
    // The length 13 is explicit so that the two zero bytes at the end are written too. Without the
    // header line the whole file reads as no records.
    ASSERT_TRUE(WriteFileReplacing(PackageRecordsPath(), QByteArray("\xff\xfe garbage\n\0\0", 13)));

    EXPECT_FALSE(IsRecordedPackage(out, source));
    // An unreadable file must not block recording, or no later package could be recognised.
    ASSERT_TRUE(RecordMadePackage(out, source));
    EXPECT_TRUE(IsRecordedPackage(out, source));
}

TEST_F(RecordedFoldersTest, TheRecordsLiveInTheStateFolder)
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The test program has to run with this variable set. With an empty value the expected path
    // below would start at the root.
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(PackageRecordsPath(), QDir::toNativeSeparators(QDir::cleanPath(state)
                                                             + QStringLiteral("/ferrolo/packages")));
}

// ---------------------------------------------------------------------------------------------
// The record of a run under way.

const QByteArray kRunLine = "1 2 " + QByteArray("/a/out").toBase64() + ' '
                            + QByteArray("/a/src").toBase64() + " kept 3 4\n";

struct DamagedRunCase {
    const char* name;
    QByteArray bytes;
    bool read;
};

class DamagedRunRecordTest : public ::testing::TestWithParam<DamagedRunCase> {};

// Unlike the package records, a run record is all or nothing: any bad field gives an empty
// optional. The field values themselves are checked by the round trip below.
TEST_P(DamagedRunRecordTest, OnlyAWholeRecordIsRead)
{
    EXPECT_EQ(ParseRunRecord(GetParam().bytes).has_value(), GetParam().read);
}

// "- -" stands for an identity not known: accepted for the aside folder while it is `moving`,
// refused for the package folder. One number with one dash is refused too. `left(20)` cuts inside
// the source's base64, before the stage. Each `replace` works on a copy, since it changes the
// array in place and `kRunLine` is shared.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedRunRecordTest,
    ::testing::Values(
        DamagedRunCase{"whole", "ferrolo run record 1\n" + kRunLine, true},
        DamagedRunCase{"aside_not_known_yet",
                       "ferrolo run record 1\n" + QByteArray(kRunLine).replace("kept 3 4", "moving - -"), true},
        DamagedRunCase{"empty_file", QByteArray(), false},
        DamagedRunCase{"the_package_records_header", "ferrolo package records 1\n" + kRunLine, false},
        DamagedRunCase{"cut_off", "ferrolo run record 1\n" + kRunLine.left(20), false},
        DamagedRunCase{"unknown_stage",
                       "ferrolo run record 1\n" + QByteArray(kRunLine).replace("kept", "done"), false},
        DamagedRunCase{"package_identity_not_known",
                       "ferrolo run record 1\n" + QByteArray(kRunLine).replace("1 2 ", "- - "), false},
        DamagedRunCase{"half_an_identity",
                       "ferrolo run record 1\n" + QByteArray(kRunLine).replace("3 4", "3 -"), false}),
    [](const ::testing::TestParamInfo<DamagedRunCase>& info) { return std::string(info.param.name); });

TEST(RunRecordTest, AnyNameAndEveryStageSurviveTheFile)
{
    const QString odd = PathFromNativeBytes(QByteArray("/data/a b\nc\xff\x01 d"));
    for (const RecordedAside aside : {RecordedAside::None, RecordedAside::Moving, RecordedAside::Kept}) {
        RunRecord written;
        written.packageFolder = odd;
        written.packageIdentity = FileIdentity{7, 9, true};
        written.source = QStringLiteral("/src/Plant 1");
        written.aside = aside;
        // Only the `Kept` stage carries an identity here; the other two are written with a default
        // one.
        written.asideIdentity = aside == RecordedAside::Kept ? FileIdentity{7, 11, true} : FileIdentity();

        const std::optional<RunRecord> read = ParseRunRecord(RunRecordBytes(written));

        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->packageFolder, odd);
        EXPECT_EQ(read->source, written.source);
        EXPECT_EQ(read->packageIdentity, written.packageIdentity);
        EXPECT_EQ(read->aside, aside);
        // Whether the identity is known must survive at every stage; its numbers are compared only
        // where they mean something.
        EXPECT_EQ(read->asideIdentity.known, written.asideIdentity.known);
        if (written.asideIdentity.known) {
            EXPECT_EQ(read->asideIdentity, written.asideIdentity);
        }
    }
}

TEST_F(RecordedFoldersTest, ARunIsItsFoldersOwnOnlyForItsSourceAndWhileItIsTheSameFolder)
{
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    const QString source = tree.MakeFolder(QStringLiteral("src"));
    EXPECT_FALSE(IsRecordedRun(out, source));

    ASSERT_TRUE(RecordRunStart(out, source));

    EXPECT_TRUE(IsRecordedRun(out, source));
    EXPECT_TRUE(IsRecordedRun(out + QStringLiteral("/"), source));
    EXPECT_FALSE(IsRecordedRun(out, tree.Path(QStringLiteral("other"))));
    // One record a folder: another folder's run is recorded beside it, not over it.
    const QString second = tree.MakeFolder(QStringLiteral("second"));
    ASSERT_TRUE(RecordRunStart(second, source));
    EXPECT_TRUE(IsRecordedRun(out, source));
    // Separate files are what let two runs be recorded side by side and dropped one at a time.
    EXPECT_NE(RunRecordPath(out), RunRecordPath(second));
    // Made anew in its place (the old one kept until then, so its number is not reused).
    QDir().rename(out, tree.Path(QStringLiteral("old")));
    tree.MakeFolder(QStringLiteral("out"));
    EXPECT_FALSE(IsRecordedRun(out, source));

    DropRunRecord(second);
    EXPECT_FALSE(RecordedRunOf(second).has_value());
    // Dropping removes the file itself, not just its content.
    EXPECT_FALSE(PathExists(RunRecordPath(second)));
}

TEST_F(RecordedFoldersTest, AnAsideStageIsRecordedOnlyForARunUnderWay)
{
    const QString out = tree.MakeFolder(QStringLiteral("out"));
    const QString aside = tree.MakeFolder(QStringLiteral(".out.ferrolo-earlier"));
    // Makes sure no run is recorded for this folder, which the next check depends on.
    DropRunRecord(out);
    // Without a started run the call fails and must not create a record, which would lack the
    // source and package identity that `RecordRunStart` supplies.
    EXPECT_FALSE(RecordRunAside(out, RecordedAside::Kept, IdentityOf(aside)));
    EXPECT_FALSE(RecordedRunOf(out).has_value());

    ASSERT_TRUE(RecordRunStart(out, tree.Path(QStringLiteral("src"))));
    ASSERT_TRUE(RecordRunAside(out, RecordedAside::Kept, IdentityOf(aside)));

    const std::optional<RunRecord> record = RecordedRunOf(out);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->aside, RecordedAside::Kept);
    EXPECT_EQ(record->asideIdentity, IdentityOf(aside));
    // Setting the stage rewrites only the aside fields; the package identity from the start of the
    // run has to remain.
    EXPECT_EQ(record->packageIdentity, IdentityOf(out));
}

} // namespace
