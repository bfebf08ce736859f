// Linked files: which link texts count as web addresses, how ".." is resolved, how copied
// files are named in the shared data folder, and how markup.xml links are rewritten.
#include "MarkupFixture.h"

#include "markup/LinkedFiles.h"
#include "support/Messages.h"

#include <QDir>
#include <QFile>

#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// IsNumberToken

struct NumberTokenCase {
    const char* name;
    const char* text;
    bool expected;
};

class NumberTokenTest : public ::testing::TestWithParam<NumberTokenCase> {};

// The minus is accepted by its place, at the start, without asking for a digit behind it, so "-"
// alone passes. Spaces are not trimmed. The last row is U+FF11, a digit by its Unicode class, so
// the check has to compare with 0 to 9 instead of using a general digit test.
TEST_P(NumberTokenTest, AcceptsDigitsOnePointAndLeadingMinus)
{
    EXPECT_EQ(IsNumberToken(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, NumberTokenTest,
    ::testing::Values(NumberTokenCase{"Empty", "", false},
                      NumberTokenCase{"Digits", "0123456789", true},
                      NumberTokenCase{"OnePoint", "1.5", true},
                      NumberTokenCase{"TwoPoints", "1.2.5", false},
                      NumberTokenCase{"LeadingMinus", "-7", true},
                      NumberTokenCase{"MinusAlone", "-", true},
                      NumberTokenCase{"MinusInside", "7-1", false},
                      NumberTokenCase{"Letter", "12a", false},
                      NumberTokenCase{"Space", " 1", false},
                      NumberTokenCase{"FullWidthDigit", "\xEF\xBC\x91", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// IsWebAddress

struct WebAddressCase {
    const char* name;
    const char* text;  // a name of the form "@name" is made an existing file of the temp tree
    bool expected;
};

class WebAddressTest : public ::testing::TestWithParam<WebAddressCase> {
protected:
    // GoogleTest builds a new fixture for each test, so a file made for one row does not exist in
    // another.
    TempTree tree;
};

// A text starting with "@" becomes a real file and one starting with "#" a real folder, and the
// full path replaces the text. Rows without these signs are used as they stand, so their paths are
// expected not to exist.
TEST_P(WebAddressTest, TellsWebAddressesFromFiles)
{
    QString text = QString::fromUtf8(GetParam().text);
    if (text.startsWith(QLatin1Char('@')))
        text = tree.WriteFile(text.mid(1), "x");
    else if (text.startsWith(QLatin1Char('#')))
        text = tree.MakeFolder(text.mid(1));
    EXPECT_EQ(IsWebAddress(text), GetParam().expected) << text.toStdString();
}

// An existing path wins over the marks in its name, while a path that leads nowhere but contains
// ".net" is taken as an address. The marks are compared with letter case. Numbers are split at
// points with empty pieces dropped: ".1..2.3.4." gives 1, 2, 3 and 4, exactly four number tokens,
// and so counts. Three or five numbers do not, nor do four words.
INSTANTIATE_TEST_SUITE_P(
    Texts, WebAddressTest,
    ::testing::Values(WebAddressCase{"HttpAddress", "http://example/page", true},
                      WebAddressCase{"WwwAddress", "www.example", true},
                      WebAddressCase{"ComAnywhere", "shop.com/x", true},
                      WebAddressCase{"OrgAnywhere", "x.org", true},
                      WebAddressCase{"NetInMissingFileName", "/nowhere/report.net.pdf", true},
                      WebAddressCase{"UpperCaseHttpIsNoMark", "HTTP://EXAMPLE", false},
                      WebAddressCase{"FourNumbers", "10.0.0.1", true},
                      WebAddressCase{"FourNumbersOfAnySize", "999.1000.2.3", true},
                      WebAddressCase{"RunsOfPointsGiveNoEmptyTokens", ".1..2.3.4.", true},
                      WebAddressCase{"NegativeNumbers", "-1.2.3.4", true},
                      WebAddressCase{"ThreeNumbers", "1.2.3", false},
                      WebAddressCase{"FiveNumbers", "1.2.3.4.5", false},
                      WebAddressCase{"FourWords", "a.b.c.d", false},
                      WebAddressCase{"MissingLocalFile", "/nowhere/a.pdf", false},
                      WebAddressCase{"ExistingFileWithWwwInName", "@www.notes.com.txt", false},
                      WebAddressCase{"ExistingFolderNamedLikeAnAddress", "#10.0.0.1", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// ResolveRelativePath

struct ResolveCase {
    const char* name;
    // Decides which characters separate folders, so the Windows rows give the same result on any
    // platform.
    PathStyle style;
    const char* base;
    const char* relative;
    bool resolved;
    const char* expected;  // the result; for an unresolved case the result stays "untouched"
};

class ResolveRelativePathTest : public ::testing::TestWithParam<ResolveCase> {};

// For each ".." found in the link, the base loses its last folder and the link its first three
// characters. With D:\Data\Plant\Unit1 and ..\..\Docs\a.pdf that is two folders and six
// characters, which leaves D:\Data and Docs\a.pdf, joined by the style's separator.
TEST_P(ResolveRelativePathTest, EachDotDotCostsOneLevelAndThreeCharacters)
{
    const ResolveCase& c = GetParam();
    // A text that no row can produce by resolving, so a failed call that still wrote to the result
    // would be seen.
    QString result = QStringLiteral("untouched");
    EXPECT_EQ(ResolveRelativePath(QString::fromUtf8(c.base), QString::fromUtf8(c.relative),
                                  result, c.style),
              c.resolved);
    EXPECT_EQ(result, QString::fromUtf8(c.expected));
}

// The three characters go from the front even when ".." stands further in. Docs\..\a.pdf first
// loses "Doc", then "s\.", and with no ".." left .\a.pdf is joined to D:\Data. A climb may use up
// the base down to the root, as "/data" with one ".." gives "/a.pdf", but one more makes the call
// fail.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveRelativePathTest,
    ::testing::Values(
        ResolveCase{"WindowsTwoLevels", PathStyle::Windows, R"(D:\Data\Plant\Unit1)",
                    R"(..\..\Docs\a.pdf)", true, R"(D:\Data\Docs\a.pdf)"},
        ResolveCase{"WindowsForwardSlashAfterPointsIsDropped", PathStyle::Windows,
                    R"(D:\Data\Plant\Unit1)", "../Docs/a.pdf", true, R"(D:\Data\Plant\Docs/a.pdf)"},
        ResolveCase{"WindowsBothTrimmed", PathStyle::Windows, "  D:\\Data\\Plant\\Unit1 \t",
                    " ..\\x.pdf  ", true, R"(D:\Data\Plant\x.pdf)"},
        ResolveCase{"WindowsDotDotInsideCostsTheFirstCharacters", PathStyle::Windows,
                    R"(D:\Data\Plant\Unit1)", R"(Docs\..\a.pdf)", true, R"(D:\Data\.\a.pdf)"},
        ResolveCase{"WindowsTooManyLevels", PathStyle::Windows, R"(D:\Data)",
                    R"(..\..\..\a.pdf)", false, "untouched"},
        ResolveCase{"WindowsNoDotDot", PathStyle::Windows, R"(D:\Data)", "a.pdf", true,
                    R"(D:\Data\a.pdf)"},
        ResolveCase{"PosixTwoLevels", PathStyle::Posix, "/data/plant/unit1", "../../docs/a.pdf",
                    true, "/data/docs/a.pdf"},
        ResolveCase{"PosixBackslashIsNoSeparatorOfTheBase", PathStyle::Posix,
                    "/data/plant\\unit1", "../a.pdf", true, "/data/a.pdf"},
        ResolveCase{"PosixClimbToTheRoot", PathStyle::Posix, "/data", "../a.pdf", true,
                    "/a.pdf"},
        ResolveCase{"PosixPastTheRoot", PathStyle::Posix, "/data", "../../a.pdf", false,
                    "untouched"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// CLinkedFileRecord

TEST(LinkedFileRecordTest, ComparesWholeTextsWithLetterCase)
{
    // The four records hold one source twice and one stored name twice, so the searches below show
    // which of two equal entries is found. FindSource looks at the source paths alone and
    // IsNameTaken at the stored names alone.
    CLinkedFileRecord pairs;
    // On an empty record the answer is -1, the same as for a source that is not listed.
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/a/photo.jpg")), -1);
    pairs.push_back({QStringLiteral("/a/photo.jpg"), QStringLiteral("photo.jpg")});
    pairs.push_back({QStringLiteral("/b/photo.jpg"), QStringLiteral("photo (1).jpg")});
    pairs.push_back({QStringLiteral("/a/photo.jpg"), QStringLiteral("other.jpg")});
    pairs.push_back({QStringLiteral("/c/photo.jpg"), QStringLiteral("photo.jpg")});
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/a/photo.jpg")), 0);  // the first record
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/b/photo.jpg")), 1);
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/A/photo.jpg")), -1);
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/a/photo")), -1);

    EXPECT_TRUE(pairs.IsNameTaken(QStringLiteral("photo (1).jpg")));
    EXPECT_FALSE(pairs.IsNameTaken(QStringLiteral("Photo.jpg")));
    EXPECT_FALSE(pairs.IsNameTaken(QStringLiteral("photo (2).jpg")));
    EXPECT_FALSE(pairs.IsNameTaken(QStringLiteral("/a/photo.jpg")));

    // Here the latest record of the name counts, /c/photo.jpg from the last entry and not
    // /a/photo.jpg from the first. When names are kept in a Global package, that is the file whose
    // copy lies in the folder at the moment. An unknown name gives an empty text.
    EXPECT_EQ(pairs.EarlierSourceOf(QStringLiteral("photo.jpg")), QStringLiteral("/c/photo.jpg"));
    EXPECT_EQ(pairs.EarlierSourceOf(QStringLiteral("Photo.jpg")), QString());
}

// Names taken in between, by files whose own name looks numbered, are skipped however the
// search for a free number went before; a cleared record numbers from 1 again.
TEST(LinkedFileRecordTest, NumbersSkipEveryNameTakenSinceTheLastSearch)
{
    CLinkedFileRecord pairs;
    // Asks for a name and records it at once, as a copy would. The number of records serves as the
    // folder, so each source is a new path: the first is /0/photo.jpg, the second /1/photo.jpg.
    const auto gather = [&pairs](const char* fileName) {
        const QString name = pairs.StoredNameFor(QString::fromUtf8(fileName), false);
        pairs.push_back({QStringLiteral("/%1/%2").arg(pairs.size()).arg(QString::fromUtf8(fileName)),
                         name});
        return name;
    };
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo.jpg"));
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo (1).jpg"));
    EXPECT_EQ(gather("photo (2).jpg"), QStringLiteral("photo (2).jpg"));
    EXPECT_EQ(gather("photo (4).jpg"), QStringLiteral("photo (4).jpg"));
    // Number 1 was given out and number 2 came in as a file's own name, so 3 is the next free one.
    // The call after it has to step over 4 for the same reason and gets 5.
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo (3).jpg"));
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo (5).jpg"));
    // "x" and ".x" share their numbered names.
    EXPECT_EQ(gather("x"), QStringLiteral("x"));
    // A name without a point is treated as all extension, with nothing before it, so the number
    // stands at the very front. ".x" splits into the same two parts, finds " (1).x" taken and
    // becomes " (2).x".
    EXPECT_EQ(gather("x"), QStringLiteral(" (1).x"));
    EXPECT_EQ(gather(".x"), QStringLiteral(".x"));
    EXPECT_EQ(gather(".x"), QStringLiteral(" (2).x"));
    // A name searched for without being recorded stays free for the next file.
    EXPECT_EQ(pairs.StoredNameFor(QStringLiteral("photo.jpg"), false), QStringLiteral("photo (6).jpg"));
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo (6).jpg"));
    // With the second argument true the name is returned as it is, although photo.jpg has long
    // been taken. This is the Global case, where a later file may replace an earlier one.
    EXPECT_EQ(pairs.StoredNameFor(QStringLiteral("photo.jpg"), true), QStringLiteral("photo.jpg"));

    // Clearing must drop whatever is remembered about the numbering as well as the records.
    // Otherwise the second photo.jpg after it would become "photo (7).jpg" instead of "photo
    // (1).jpg".
    pairs.clear();
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(pairs.FindSource(QStringLiteral("/0/photo.jpg")), -1);
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo.jpg"));
    EXPECT_EQ(gather("photo.jpg"), QStringLiteral("photo (1).jpg"));
}

// ---------------------------------------------------------------------------------------------
// CopyLinkedFile: names in the shared data folder, met in this order during one run

struct StoredNameCase {
    const char* name;
    const char* source;  // relative to the temp tree; its content is its own relative path
    const char* storedName;
    // False for a source that an earlier row has already copied: the call succeeds and returns the
    // recorded name but adds no record.
    bool copied;
};

// The order matters, because the test for a row first replays all the rows before it. "photo
// (1).jpg" in the fifth row meets the name the third row was given and so becomes "photo (1)
// (1).jpg". Moving or inserting a row changes the expected names of those after it.
const StoredNameCase kStoredNames[] = {
    {"FirstPhotoKeepsItsName", "C/Docs/photo.jpg", "photo.jpg", true},
    {"SamePhotoAgainIsNotCopied", "C/Docs/photo.jpg", "photo.jpg", false},
    {"OtherPhotoIsNumberedOne", "D/Other/photo.jpg", "photo (1).jpg", true},
    {"ThirdPhotoIsNumberedTwo", "E/More/photo.jpg", "photo (2).jpg", true},
    {"NumberedNameIsNumberedAgain", "F/x/photo (1).jpg", "photo (1) (1).jpg", true},
    {"NameWithoutPointKeepsItsName", "C/Docs/README", "README", true},
    {"NameWithoutPointHasNoStem", "D/Other/README", " (1).README", true},
};

class StoredNameTest : public MarkupTest, public ::testing::WithParamInterface<int> {
protected:
    // The base fixture is set up first, since the files are written into its tree. Each file holds
    // its own relative path, so the content of a stored copy tells which source it came from.
    void SetUp() override
    {
        MarkupTest::SetUp();
        for (const StoredNameCase& c : kStoredNames)
            tree.WriteFile(QString::fromUtf8(c.source), c.source);
    }
};

TEST_P(StoredNameTest, NamesFollowTheRunsEarlierLinks)
{
    const int row = GetParam();
    QString storedName;
    // Replays the earlier rows to bring the record into the state this row expects. Their stored
    // names are not checked here, as each of them has a test of its own.
    for (int i = 0; i < row; ++i)
        ASSERT_TRUE(run.CopyLinkedFile(tree.Path(QString::fromUtf8(kStoredNames[i].source)),
                                       storedName));

    const StoredNameCase& c = kStoredNames[row];
    const QString source = tree.Path(QString::fromUtf8(c.source));
    // A file that is not copied again keeps its first copy's content in the shared data folder.
    if (!c.copied)
        tree.WriteFile(QString::fromUtf8(c.source), "changed since the first copy");
    // Counted after the replay, so the check below sees just what this row's call adds.
    const std::size_t recordsBefore = run.m_arrFilePairs.size();

    ASSERT_TRUE(run.CopyLinkedFile(source, storedName));
    EXPECT_EQ(storedName, QString::fromUtf8(c.storedName));
    // For the row that must not copy again the source has been changed in the meantime. Finding
    // its old content, the relative path, proves that the file in the folder was left alone.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/") + storedName),
              QByteArray(c.source));
    EXPECT_EQ(run.m_arrFilePairs.size(), recordsBefore + (c.copied ? 1 : 0));
    if (c.copied) {
        EXPECT_EQ(run.m_arrFilePairs.back().strSourcePath, source);
        EXPECT_EQ(run.m_arrFilePairs.back().strStoredName, storedName);
    }
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The parameter is the row's index and not the row, because a test needs to know what comes before
// it. Range leaves out its end, so the indexes run from 0 to the last row; the cast gives both
// bounds the same type.
INSTANTIATE_TEST_SUITE_P(
    InOrder, StoredNameTest, ::testing::Range(0, int(std::size(kStoredNames))),
    [](const auto& info) { return std::string(kStoredNames[info.param].name); });

class CopyLinkedFileTest : public MarkupTest {};

// The two sources end up under one stored name, yet both are recorded. Later links to either path
// then find their record and need no further copy.
TEST_F(CopyLinkedFileTest, GlobalModeKeepsEveryNameAndTheLaterFileWins)
{
    run.m_bGlobal = true;
    const QString first = tree.WriteFile(QStringLiteral("A/photo.jpg"), "first");
    const QString second = tree.WriteFile(QStringLiteral("B/photo.jpg"), "second");
    QString storedName;
    ASSERT_TRUE(run.CopyLinkedFile(first, storedName));
    EXPECT_EQ(storedName, QStringLiteral("photo.jpg"));
    ASSERT_TRUE(run.CopyLinkedFile(second, storedName));
    EXPECT_EQ(storedName, QStringLiteral("photo.jpg"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/photo.jpg")), QByteArray("second"));
    EXPECT_EQ(run.m_arrFilePairs.size(), 2u);
}

// Stored names are compared with letter case, so "photo.jpg" is free although "Photo.jpg" has been
// given out. The test looks at the returned name alone and not at the files.
TEST_F(CopyLinkedFileTest, NamesDifferingOnlyInLetterCaseAreNotNumbered)
{
    QString storedName;
    ASSERT_TRUE(run.CopyLinkedFile(tree.WriteFile(QStringLiteral("A/Photo.jpg"), "a"), storedName));
    ASSERT_TRUE(run.CopyLinkedFile(tree.WriteFile(QStringLiteral("B/photo.jpg"), "b"), storedName));
    EXPECT_EQ(storedName, QStringLiteral("photo.jpg"));
}

// Source and destination are the same path here, so there is nothing to copy. The record is still
// needed, for it reserves the name a.pdf against another file of that name.
TEST_F(CopyLinkedFileTest, FileAlreadyInTheSharedDataFolderIsRecordedWithoutCopy)
{
    const QString inPlace = tree.WriteFile(QStringLiteral("Package/SharedData/a.pdf"), "a");
    QString storedName;
    ASSERT_TRUE(run.CopyLinkedFile(inPlace, storedName));
    EXPECT_EQ(storedName, QStringLiteral("a.pdf"));
    ASSERT_EQ(run.m_arrFilePairs.size(), 1u);
    EXPECT_EQ(run.m_arrFilePairs[0].strSourcePath, inPlace);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/a.pdf")), QByteArray("a"));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The message differs from that of a failed copy, and no record is added, so a later link to the
// same path is looked up afresh.
TEST_F(CopyLinkedFileTest, MissingFileIsLoggedAsErrorAndNotRecorded)
{
    const QString missing = tree.Path(QStringLiteral("nowhere/a.pdf"));
    QString storedName;
    EXPECT_FALSE(run.CopyLinkedFile(missing, storedName));
    EXPECT_EQ(run.m_log.Lines(),
              QStringList{QStringLiteral("Error: failed to find the linked file: ") + missing});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_TRUE(run.m_arrFilePairs.empty());
}

TEST_F(CopyLinkedFileTest, FailedCopyIsLoggedAndRetriedByTheNextLink)
{
    const QString source = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    // With the destination folder gone the source can still be found, so the failure comes from
    // the copy and not from the lookup. The system's reason at the end of the expected line
    // belongs to this situation.
    QDir(run.m_strSharedDataFolder).removeRecursively();
    const QString destination = JoinPath(run.m_strSharedDataFolder, QStringLiteral("a.pdf"));

    QString storedName;
    EXPECT_FALSE(run.CopyLinkedFile(source, storedName));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to copy ") + source
                                        + QStringLiteral(" to ") + destination
                                        + QStringLiteral(": cannot write ") + destination
                                        + QStringLiteral(": No such file or directory")});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_TRUE(run.m_arrFilePairs.empty());

    // Nothing was recorded, so a later link to the same file tries again.
    tree.MakeFolder(QStringLiteral("Package/SharedData"));
    // The log is not compared again, as it still holds the line of the first attempt.
    EXPECT_TRUE(run.CopyLinkedFile(source, storedName));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/a.pdf")), QByteArray("a"));
}

// A folder exists, so it gets past the lookup and is refused by the copy. Just the start of the
// line is compared, up to the source path.
TEST_F(CopyLinkedFileTest, LinkedFolderIsNotCopied)
{
    const QString folder = tree.MakeFolder(QStringLiteral("Docs/folder"));
    QString storedName;
    EXPECT_FALSE(run.CopyLinkedFile(folder, storedName));
    ASSERT_EQ(run.m_log.Lines().size(), 1);
    EXPECT_TRUE(run.m_log.Lines()[0].startsWith(QStringLiteral("Error: failed to copy ") + folder));
    EXPECT_TRUE(run.m_arrFilePairs.empty());
}

// ---------------------------------------------------------------------------------------------
// RewriteMarkupLinks

class RewriteMarkupLinksTest : public MarkupTest {
protected:
    // The base fixture comes first, because the site is added to its package. `markupPath` is the
    // full path of the same file that WriteMarkup names relative to the tree.
    void SetUp() override
    {
        MarkupTest::SetUp();
        site = AddPackagedSite(QStringLiteral("Unit1"));
        markupPath = JoinPath(site, QStringLiteral("markup.xml"));
    }

    // Replaces the whole markup.xml of Unit1. The default GUID is the one that the tests of kept
    // GUID elements expect to find again.
    void WriteMarkup(const QByteArray& body, const QByteArray& guid = "old-guid")
    {
        tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml(body, guid));
    }

    QString site;
    QString markupPath;
};

// One mv:Url in the document is enough for mv:Link elements to be passed over: theirs keeps its
// text and link.pdf is not copied, though the file exists. mv:HREF does not take part in this
// choice.
TEST_F(RewriteMarkupLinksTest, UrlElementsWinOverLinkElementsAndHrefIsAlwaysRewritten)
{
    const QString url = tree.WriteFile(QStringLiteral("Docs/url.pdf"), "u");
    const QString link = tree.WriteFile(QStringLiteral("Docs/link.pdf"), "l");
    const QString href = tree.WriteFile(QStringLiteral("Docs/href.pdf"), "h");
    WriteMarkup(LinkXml("mv:Url", url) + LinkXml("mv:Link", link) + LinkXml("mv:HREF", href));

    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{SharedLink("url.pdf")});
    EXPECT_EQ(TextsOf(markupPath, "//mv:Link"), QStringList{link});
    EXPECT_EQ(TextsOf(markupPath, "//mv:HREF"), QStringList{SharedLink("href.pdf")});
    EXPECT_FALSE(tree.Exists(QStringLiteral("Package/SharedData/link.pdf")));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The file a.pdf is linked from an mv:Link and from the mv:HREF. The second finds the record of
// the first and gets the same stored name, so three links leave two records.
TEST_F(RewriteMarkupLinksTest, LinkElementsAreRewrittenWhenThereIsNoUrl)
{
    const QString a = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    const QString b = tree.WriteFile(QStringLiteral("Docs/b.pdf"), "b");
    WriteMarkup(LinkXml("mv:Link", a) + LinkXml("mv:Link", b) + LinkXml("mv:HREF", a));

    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Link"),
              (QStringList{SharedLink("a.pdf"), SharedLink("b.pdf")}));
    EXPECT_EQ(TextsOf(markupPath, "//mv:HREF"), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(run.m_arrFilePairs.size(), 2u);  // a.pdf is copied once
}

// Reads the raw bytes and not the parsed text, because the link must have backslashes in the file
// itself, also where the native separator is a slash.
TEST_F(RewriteMarkupLinksTest, RewrittenLinkKeepsBackslashesInTheFile)
{
    WriteMarkup(LinkXml("mv:Url", tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a")));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml"))
                    .contains("<mv:Url>..\\SharedData\\a.pdf</mv:Url>"));
}

// The markup has one GUID element near the top and one nested inside mv:Site. Both get the new
// text, so the search is not bound to a level of the document.
TEST_F(RewriteMarkupLinksTest, GuidElementsGetTheNewGuid)
{
    WriteMarkup("  <mv:Site><mv:GUID>second</mv:GUID></mv:Site>\n");
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QStringLiteral("new-guid")));
    EXPECT_EQ(TextsOf(markupPath, "//mv:GUID"),
              (QStringList{QStringLiteral("new-guid"), QStringLiteral("new-guid")}));
}

TEST_F(RewriteMarkupLinksTest, EmptyNewGuidKeepsTheGuidElements)
{
    WriteMarkup("  <mv:Site><mv:GUID>second</mv:GUID></mv:Site>\n");
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:GUID"),
              (QStringList{QStringLiteral("old-guid"), QStringLiteral("second")}));
}

// These texts name no existing file. An address that was not recognised as such would be looked up
// and logged as a missing linked file, which the empty log rules out.
TEST_F(RewriteMarkupLinksTest, WebAddressesStayAndAreNotLogged)
{
    WriteMarkup(LinkXml("mv:Url", QStringLiteral("http://example/x"))
                + LinkXml("mv:Url", QStringLiteral("www.example.org"))
                + LinkXml("mv:Url", QStringLiteral("10.0.0.1")));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"),
              (QStringList{QStringLiteral("http://example/x"), QStringLiteral("www.example.org"),
                           QStringLiteral("10.0.0.1")}));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The expected text is a null QString, which compares equal to an empty one. Without the check for
// an empty text the link would be looked up as a path.
TEST_F(RewriteMarkupLinksTest, EmptyLinkNamesNoFileAndIsNotLogged)
{
    WriteMarkup("  <mv:Mark><mv:Url/></mv:Mark>\n");
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{QString()});
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

TEST_F(RewriteMarkupLinksTest, SameFileFromTwoSitesIsCopiedOnce)
{
    const QString shared = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "first");
    WriteMarkup(LinkXml("mv:Url", shared));
    const QString site2 = AddPackagedSite(QStringLiteral("Unit2"));
    const QString markup2 =
        tree.WriteFile(QStringLiteral("Package/Unit2/markup.xml"),
                       MarkupXml(LinkXml("mv:Url", shared)));

    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    // Changed between the two sites on purpose: the copy must still hold "first" afterwards, which
    // shows that the second site took the name from the record of the run instead of copying
    // again.
    tree.WriteFile(QStringLiteral("Docs/a.pdf"), "changed");
    ASSERT_TRUE(run.RewriteMarkupLinks(markup2, QString()));

    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(TextsOf(markup2, "//mv:Url"), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/a.pdf")), QByteArray("first"));
    EXPECT_EQ(run.m_arrFilePairs.size(), 1u);
    (void)site2;
}

// Records are matched by the text of the path, which is not normalised. The dotted spelling is
// therefore a new source whose name a.pdf is already taken, and it is stored as "a (1).pdf".
TEST_F(RewriteMarkupLinksTest, TwoSpellingsOfOnePathAreTwoFiles)
{
    // A path spelled with "/./" names the same file but is another text.
    const QString plain = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    const QString dotted = tree.Path(QStringLiteral("Docs")) + QStringLiteral("/./a.pdf");
    WriteMarkup(LinkXml("mv:Url", plain) + LinkXml("mv:Url", dotted));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"),
              (QStringList{SharedLink("a.pdf"), SharedLink("a (1).pdf")}));
}

// The step returns true although two links failed: each failed link keeps its text and adds an
// error, and the good one after them is still handled. The lines follow the order of the links in
// the document.
TEST_F(RewriteMarkupLinksTest, MissingAndUncopyableFilesAreLoggedAndTheOthersGoOn)
{
    const QString missing = tree.Path(QStringLiteral("Docs/missing.pdf"));
    const QString folder = tree.MakeFolder(QStringLiteral("Docs/folder.pdf"));
    const QString good = tree.WriteFile(QStringLiteral("Docs/good.pdf"), "g");
    WriteMarkup(LinkXml("mv:Url", missing) + LinkXml("mv:Url", folder) + LinkXml("mv:Url", good));

    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), (QStringList{missing, folder, SharedLink("good.pdf")}));
    EXPECT_EQ(run.m_log.Lines(),
              (QStringList{QStringLiteral("Error: failed to find the linked file: ") + missing,
                           QStringLiteral("Error: failed to copy ") + folder
                               + QStringLiteral(" to ")
                               + JoinPath(run.m_strSharedDataFolder,
                                          QStringLiteral("folder.pdf"))}));
    EXPECT_EQ(run.m_log.ErrorCount(), 2);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
}

// The document ends inside open elements, so it cannot be parsed. It fails as a whole before any
// change, and the bytes on disk stay as they were.
TEST_F(RewriteMarkupLinksTest, UnloadableMarkupIsLoggedAsErrorAndLeftAlone)
{
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), "<mv:Markup><mv:Url>");
    EXPECT_FALSE(run.RewriteMarkupLinks(markupPath, QStringLiteral("new-guid")));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ") + markupPath});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")),
              QByteArray("<mv:Markup><mv:Url>"));
}

TEST_F(RewriteMarkupLinksTest, UnsavableMarkupIsLoggedAsErrorAndItsCopiesStay)
{
    // Written before the folder is locked, since the lock is meant to stop the step's save and not
    // the test's own preparation.
    WriteMarkup(LinkXml("mv:Url", tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a")));
    // The file is replaced through a new file beside it: the folder must refuse that.
    ScopedUnchangeable locked(site);
    // Where the folder's protection has no effect on the user who runs the tests, the save would
    // succeed, so the test is skipped instead of failing.
    SKIP_UNLESS_ACTIVE(locked);

    EXPECT_FALSE(run.RewriteMarkupLinks(markupPath, QStringLiteral("new-guid")));
    EXPECT_TRUE(IsRefusedLine(run.m_log.Lines(), QStringLiteral("Error: failed to save ") + markupPath
                                                      + QStringLiteral(": cannot write ") + markupPath));
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    // Linked files are copied while the links are rewritten, before the save, and a failed save
    // does not undo them. The record stays as well and still matches a file in the folder.
    EXPECT_TRUE(tree.Exists(QStringLiteral("Package/SharedData/a.pdf")));
    EXPECT_EQ(run.m_arrFilePairs.size(), 1u);
}

// Relative links were written from the site's folder in the source.
struct RelativeLinkCase {
    const char* name;
    const char* link;
    const char* lookedUp;  // relative to the temp tree
};

// Takes its preparation and WriteMarkup from the fixture above and adds just the parameter.
class RelativeLinkTest : public RewriteMarkupLinksTest,
                         public ::testing::WithParamInterface<RelativeLinkCase> {};

// The markup lies in Package/Unit1, but the link climbs from the matching folder below Source:
// ..\Docs\a.pdf leaves Unit1 and arrives at Source/Docs/a.pdf. The recorded source is the resolved
// path, equal for all three spellings of the separators.
TEST_P(RelativeLinkTest, ClimbsFromTheSitesSourceFolder)
{
    const RelativeLinkCase& c = GetParam();
    tree.WriteFile(QStringLiteral("Source/Docs/a.pdf"), "a");
    const QString link = QString::fromUtf8(c.link);
    WriteMarkup(LinkXml("mv:Url", link));

    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{SharedLink("a.pdf")});
    ASSERT_EQ(run.m_arrFilePairs.size(), 1u);
    EXPECT_EQ(run.m_arrFilePairs[0].strSourcePath, tree.Path(QString::fromUtf8(c.lookedUp)));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/a.pdf")), QByteArray("a"));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, RelativeLinkTest,
    ::testing::Values(
        RelativeLinkCase{"Backslashes", "..\\Docs\\a.pdf", "Source/Docs/a.pdf"},
        RelativeLinkCase{"ForwardSlashes", "../Docs/a.pdf", "Source/Docs/a.pdf"},
        RelativeLinkCase{"MixedSeparators", "..\\Docs/a.pdf", "Source/Docs/a.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteMarkupLinksTest, UnresolvableLinkIsLoggedWithTheTextAsLookedUp)
{
    // The climbs must outnumber the folders above the site in the source, those of the temporary
    // folder included. Then no path can be resolved, and the log gets the link's text after the
    // change of separators.
    const QString link = QStringLiteral("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x.pdf");
    WriteMarkup(LinkXml("mv:Url", link));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to find the linked file: ")
                                        + LinkTextToPath(link)});
}

TEST_F(RewriteMarkupLinksTest, BackslashesInAbsoluteLinkCountAsSeparators)
{
    const QString file = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    QString windowsStyle = file;
    // On POSIX a backslash is an ordinary character in a file name, so without the conversion this
    // text would name one odd file that does not exist. The record holds the path with slashes
    // again.
    windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
    WriteMarkup(LinkXml("mv:Url", windowsStyle));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{SharedLink("a.pdf")});
    ASSERT_EQ(run.m_arrFilePairs.size(), 1u);
    EXPECT_EQ(run.m_arrFilePairs[0].strSourcePath, file);
}

TEST_F(RewriteMarkupLinksTest, WindowsAbsolutePathIsNotFoundHere)
{
    if (NativePathStyle() == PathStyle::Windows)
        GTEST_SKIP() << "a drive path exists on Windows";
    WriteMarkup(LinkXml("mv:Url", QStringLiteral("C:\\Docs\\a.pdf")));
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QString()));
    // The failed link keeps its backslashes in the markup, while the log shows the converted form
    // C:/Docs/a.pdf that was looked up.
    EXPECT_EQ(TextsOf(markupPath, "//mv:Url"), QStringList{QStringLiteral("C:\\Docs\\a.pdf")});
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to find the linked file: ")
                                        + QStringLiteral("C:/Docs/a.pdf")});
}

// Having no link to rewrite must not end the step early, for then the new GUID would not reach the
// file.
TEST_F(RewriteMarkupLinksTest, MarkupWithoutLinksIsStillSavedWithTheGuid)
{
    WriteMarkup("  <mv:Note>text</mv:Note>\n");
    ASSERT_TRUE(run.RewriteMarkupLinks(markupPath, QStringLiteral("new-guid")));
    EXPECT_EQ(TextsOf(markupPath, "//mv:GUID"), QStringList{QStringLiteral("new-guid")});
    EXPECT_EQ(TextsOf(markupPath, "//mv:Note"), QStringList{QStringLiteral("text")});
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

} // namespace
