// SitesInfo.xml, the index of a Global package's site map: the rules that take a page's
// image and area lines apart, the listing of the pages, and the file written from them.
#include "global/SitesInfo.h"

#include "pack/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <climits>

namespace {

// ---------------------------------------------------------------------------------------
// Area lines

struct AreaRow {
    // Becomes the last part of the test's name through the lambda in the instantiation, so it may
    // hold only letters, digits and underscores and must differ from row to row.
    const char* name;
    QByteArray line;
    // Expected raw bytes of the coords value, before any number is read. Kept apart from x, y and
    // size so that a wrong cut and a wrong parse fail separately.
    QByteArray coords;
    // Expected raw bytes of the href value, still undecoded. The folder is taken from its decoded
    // form.
    QByteArray link;
    int x;
    int y;
    // Third number of the coords, or 0 when the line gives fewer than three.
    int size;
    // Expected folder once the link's last 12 characters, the length of "/Vantora.xml", are gone.
    // The cut goes by length and not by content, which explains the odd values in the rows whose
    // link runs on too far.
    QString siteFolder;
};

class AreaLineTest : public ::testing::TestWithParam<AreaRow> {};

// Runs each line through the same chain: raw value, then numbers or folder. The parsers get what
// the extractors return, not the row's expected bytes, so the steps are tested as they work
// together.
TEST_P(AreaLineTest, TakesCoordsAndSiteFolderFromTheLine)
{
    const AreaRow& row = GetParam();
    // Holds for the degenerate rows too: a line without coords or link still counts as an area
    // line and gives zeros and an empty folder.
    EXPECT_TRUE(IsAreaLine(row.line));
    EXPECT_EQ(CoordsValueOf(row.line), row.coords);
    EXPECT_EQ(LinkValueOf(row.line), row.link);
    const SiteMarker marker = ParseCoords(CoordsValueOf(row.line));
    EXPECT_EQ(marker.x, row.x);
    EXPECT_EQ(marker.y, row.y);
    EXPECT_EQ(marker.size, row.size);
    EXPECT_EQ(SiteFolderOfLink(Utf8ToWide(LinkValueOf(row.line))), row.siteFolder);
}

// The coords value ends at a quote followed by a blank, the link value at a quote followed by a
// closing bracket; without that pair the value runs to the line end. A value that itself starts
// with the blank or the bracket meets the pair at its opening quote and runs on as well. With
// coords last, the link swallows them: 32 characters less 12 leave "Unit1/Vantora.xml", a quote, a
// blank and "c". Numbers stop at the first character that is no digit, so 120.5 gives 120 and the
// 5 is not taken for y.
INSTANTIATE_TEST_SUITE_P(
    Rules, AreaLineTest,
    ::testing::Values(
        AreaRow{"circle", "<area title=\"Unit1\" shape=\"circle\" coords=\"120,85,6\" href=\"Unit1/Vantora.xml\">",
                "120,85,6", "Unit1/Vantora.xml", 120, 85, 6, QStringLiteral("Unit1")},
        AreaRow{"fractions_end_the_numbers", "<area title=\"U\" coords=\"120.5,85.9,6\" href=\"Unit1/Vantora.xml\">",
                "120.5,85.9,6", "Unit1/Vantora.xml", 120, 85, 6, QStringLiteral("Unit1")},
        AreaRow{"rectangle_gives_third_value", "<area title=\"U\" coords=\"10,20,30,40\" href=\"Unit1/Vantora.xml\">",
                "10,20,30,40", "Unit1/Vantora.xml", 10, 20, 30, QStringLiteral("Unit1")},
        AreaRow{"two_values_give_size_zero", "<area title=\"U\" coords=\"10,20\" href=\"Unit1/Vantora.xml\">",
                "10,20", "Unit1/Vantora.xml", 10, 20, 0, QStringLiteral("Unit1")},
        AreaRow{"coords_last_attribute_runs_to_line_end", "<area title=\"U\" href=\"Unit1/Vantora.xml\" coords=\"1,2,3\">",
                "1,2,3\">", "Unit1/Vantora.xml\" coords=\"1,2,3", 1, 2, 3, QStringLiteral("Unit1/Vantora.xml\" c")},
        AreaRow{"blank_after_opening_quote_runs_to_line_end", "<area title=\"U\" coords=\" 5, 6, 7\" href=\"Unit1/Vantora.xml\">",
                " 5, 6, 7\" href=\"Unit1/Vantora.xml\">", "Unit1/Vantora.xml", 5, 6, 7, QStringLiteral("Unit1")},
        AreaRow{"numbers_beyond_int_are_clamped", "<area title=\"U\" coords=\"99999999999,-99999999999,+4\" href=\"A/Vantora.xml\">",
                "99999999999,-99999999999,+4", "A/Vantora.xml", INT_MAX, INT_MIN, 4, QStringLiteral("A")},
        AreaRow{"short_link_is_taken_whole", "<area title=\"U\" coords=\"1,2,3\" href=\"Unit1\">",
                "1,2,3", "Unit1", 1, 2, 3, QStringLiteral("Unit1")},
        AreaRow{"backslash_link_with_blank", "<area title=\"U\" coords=\"1,2,3\" href=\"Site A\\Vantora.xml\">",
                "1,2,3", "Site A\\Vantora.xml", 1, 2, 3, QStringLiteral("Site A")},
        AreaRow{"link_decoded_from_utf8", "<area title=\"U\" coords=\"1,2,3\" href=\"Caf\xc3\xa9/Vantora.xml\">",
                "1,2,3", "Caf\xc3\xa9/Vantora.xml", 1, 2, 3, QString::fromUtf8("Caf\xc3\xa9")},
        AreaRow{"link_value_starting_with_bracket_runs_to_line_end", "<area title=\"U\" coords=\"1,2,3\" href=\">Unit1/Vantora.xml\">",
                "1,2,3", ">Unit1/Vantora.xml\">", 1, 2, 3, QStringLiteral(">Unit1/V")},
        AreaRow{"no_coords_and_no_link", "<area title=\"U\" shape=\"default\">", "", "", 0, 0, 0, QString()},
        AreaRow{"line_ending_at_the_markers", "<area title=\"U\" coords=", "", "", 0, 0, 0, QString()}),
    [](const ::testing::TestParamInfo<AreaRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Image lines

struct ImageRow {
    const char* name;
    QByteArray line;
    // Expected value from after the opening quote up to and including the first ".png", or up to
    // the line end when there is none.
    QByteArray source;
};

class ImageLineTest : public ::testing::TestWithParam<ImageRow> {};

// Every row must also pass as an image line, even one that stops right after the marker and has no
// value to give.
TEST_P(ImageLineTest, TakesTheSourceUpToTheFirstPng)
{
    EXPECT_TRUE(IsImageLine(GetParam().line));
    EXPECT_EQ(ImageSourceOf(GetParam().line), GetParam().source);
}

// The cut looks for ".png" in lower case and not for the closing quote. So "A.PNG" keeps the quote
// and bracket behind it, while a blank inside "maps/Site Map.png" does no harm. Lines that end at
// or before the opening quote give an empty source instead of reading past their end.
INSTANTIATE_TEST_SUITE_P(
    Rules, ImageLineTest,
    ::testing::Values(
        ImageRow{"attributes_after_png_cut", "<img src=\"SiteMap.png\" width=\"800\" usemap=\"#sites\">", "SiteMap.png"},
        ImageRow{"folder_and_blank_kept", "<img src=\"maps/Site Map.png\" border=\"0\">", "maps/Site Map.png"},
        ImageRow{"no_png_runs_to_line_end", "<img src=\"SiteMap.gif\" usemap=\"#m\">", "SiteMap.gif\" usemap=\"#m\">"},
        ImageRow{"upper_case_extension_is_no_png", "<img src=\"A.PNG\">", "A.PNG\">"},
        ImageRow{"marker_and_quote_only", "<img src=\"", ""},
        ImageRow{"marker_alone", "<img src=", ""}),
    [](const ::testing::TestParamInfo<ImageRow>& info) { return std::string(info.param.name); });

// These rules decide which lines of a page reach the index at all: a line that fails both is
// passed over without a warning, as the indented and upper-case areas in the first index test
// below are.
TEST(SiteMapLines, CountOnlyWithTheMarkerAtTheFirstCharacterInLowerCase)
{
    EXPECT_FALSE(IsImageLine("  <img src=\"SiteMap.png\">"));
    EXPECT_FALSE(IsImageLine("<IMG SRC=\"SiteMap.png\">"));
    EXPECT_FALSE(IsAreaLine("\t<area title=\"U\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">"));
    EXPECT_FALSE(IsAreaLine("<map><area title=\"U\">"));
    // The title has to be the first attribute, since it is part of the marker; a link alone does
    // not make an area line.
    EXPECT_FALSE(IsAreaLine("<area href=\"Unit1/Vantora.xml\">"));
}

// ---------------------------------------------------------------------------------------
// Utilities

TEST(Utf8ToWide, DecodesUtf8AndReplacesBadBytes)
{
    EXPECT_EQ(Utf8ToWide("\xc3\xa9"), QString(QChar(0xE9)));
    EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80"));
    EXPECT_EQ(Utf8ToWide("\xf0\x9f\x98\x80").size(), 2);  // a surrogate pair
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    EXPECT_EQ(Utf8ToWide("a\xff" "b"), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(Utf8ToWide("a\xc3"), QStringLiteral("a\uFFFD"));  // cut off at the end
    EXPECT_EQ(Utf8ToWide("\xed\xa0\x80"), QStringLiteral("\uFFFD"));  // an encoded surrogate
    // QString compares a null and an empty string as equal, so this does not pin down which of the
    // two comes back.
    EXPECT_EQ(Utf8ToWide(QByteArray()), QString());
}

TEST(Utf8ToWide, HasNoLengthLimit)
{
    // 10000 bytes that decode to 5000 characters, enough to expose a fixed buffer or a cut at some
    // length.
    const QByteArray text = QByteArray("\xc3\xa9").repeated(5000);
    EXPECT_EQ(Utf8ToWide(text), QString(5000, QChar(0xE9)));
}

// Only the part after the last dot counts, so "c.html" and "d.htm.bak" stay out while the bare
// ".htm" is in. Subfolders are not searched, but a folder whose own name matches is listed like a
// file, so a caller must expect entries it cannot read as one.
TEST(ListFilesByExtension, ListsEntriesWhoseExtensionMatchesInAnyLetterCase)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("a.htm"), "x");
    tree.WriteFile(QStringLiteral("B.HTM"), "x");
    tree.WriteFile(QStringLiteral(".htm"), "x");
    tree.WriteFile(QStringLiteral("c.html"), "x");
    tree.WriteFile(QStringLiteral("d.htm.bak"), "x");
    tree.WriteFile(QStringLiteral("e.txt"), "x");
    tree.WriteFile(QStringLiteral("sub/f.htm"), "x");
    tree.MakeFolder(QStringLiteral("pages.htm"));

    QStringList files = {QStringLiteral("kept")};
    ListFilesByExtension(tree.Path(), QStringLiteral("htm"), files);
    // Stops the test here on an empty list, because takeFirst needs at least one element.
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.takeFirst(), QStringLiteral("kept"));  // appended, not replaced
    // In name order without letter case, as Windows lists a folder: a.htm before B.HTM.
    EXPECT_EQ(files, (QStringList{JoinPath(tree.Path(), QStringLiteral(".htm")),
                                  JoinPath(tree.Path(), QStringLiteral("a.htm")),
                                  JoinPath(tree.Path(), QStringLiteral("B.HTM")),
                                  JoinPath(tree.Path(), QStringLiteral("pages.htm"))}));
}

TEST(ListFilesByExtension, AppendsNothingForEmptyArgumentsOrAMissingFolder)
{
    TempTree tree;
    // A file that would match, so an empty result comes from the arguments and not from an empty
    // folder.
    tree.WriteFile(QStringLiteral("a.htm"), "x");
    // Shared by the three calls: an entry appended by any of them fails the one check at the end.
    QStringList files;
    ListFilesByExtension(QString(), QStringLiteral("htm"), files);
    ListFilesByExtension(tree.Path(), QString(), files);
    ListFilesByExtension(tree.Path(QStringLiteral("missing")), QStringLiteral("htm"), files);
    EXPECT_TRUE(files.isEmpty());
}

// ---------------------------------------------------------------------------------------
// The file

QByteArray SiteDocument(const QByteArray& uid)
{
    // The uid goes in as it stands, so the caller has to pass it already escaped for XML.
    return "<?xml version=\"1.0\"?>\n<Qarn:CubeMapMeta>\n  <Qarn:Uid>" + uid
           + "</Qarn:Uid>\n</Qarn:CubeMapMeta>\n";
}

class WriteSitesInfoTest : public ::testing::Test {
protected:
    // The dialog is built from the host, which works because host is declared before dialog;
    // members are constructed in the order of their declaration.
    WriteSitesInfoTest() : dialog(host)
    {
        // Set directly, so WriteSitesInfo can be called on its own without a packing run before
        // it.
        dialog.m_strPackageFolder = tree.MakeFolder(QStringLiteral("pkg"));
    }

    QByteArray Written() const { return tree.ReadFile(QStringLiteral("pkg/SitesInfo.xml")); }

    TempTree tree;
    ScriptedHost host;
    CFerroloDlg dialog;
};

// The scans follow the lines of the page and not the folder names: Unit 2 comes first because its
// area does. An area whose site folder does not exist is skipped, and the run still succeeds.
TEST_F(WriteSitesInfoTest, IndexesTheImageAndTheSitesOfAPageInLineOrder)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    tree.WriteSite(QStringLiteral("pkg/Unit 2"), QStringLiteral("guid-2"));
    // Mixes line ends and both kinds of slash on purpose; none of this may show in the index,
    // which has CRLF throughout.
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<html>\r\n<body>\r\n"
                   "<img src=\"SiteMap.png\" width=\"800\" height=\"600\" usemap=\"#sites\">\r\n"
                   "<map name=\"sites\">\r\n"
                   "<area title=\"Unit 2\" shape=\"circle\" coords=\"300,40,8\" href=\"Unit 2\\Vantora.xml\">\r\n"
                   "<area title=\"Unit1\" shape=\"circle\" coords=\"120.5,85,6\" href=\"Unit1/Vantora.xml\">\n"
                   "  <area title=\"Indented\" coords=\"1,1,1\" href=\"Unit1/Vantora.xml\">\r\n"
                   "<AREA TITLE=\"Upper\" COORDS=\"2,2,2\" HREF=\"Unit1/Vantora.xml\">\r\n"
                   "<area title=\"Gone\" coords=\"5,5,5\" href=\"Gone/Vantora.xml\">\r\n"
                   "</map>\r\n</body>\r\n</html>\r\n");

    EXPECT_TRUE(dialog.WriteSitesInfo());
    EXPECT_EQ(Written(), QByteArray("<?xml version=\"1.0\"?>\r\n"
                                    "<maps>\r\n"
                                    "\t<map name=\"default\">\r\n"
                                    "\t\t<img src=\"SiteMap.png\" />\r\n"
                                    "\t\t<scan id=\"guid-2\" x=\"300\" y=\"40\" size=\"8\" />\r\n"
                                    "\t\t<scan id=\"guid-1\" x=\"120\" y=\"85\" size=\"6\" />\r\n"
                                    "\t</map>\r\n"
                                    "</maps>\r\n"));
    // Neither the lines that do not count nor the area of the missing site leave a trace in the
    // log.
    EXPECT_EQ(dialog.m_log.WarningCount(), 0);
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty());
}

// An image line opens a map and the end of the page closes it, so nothing carries over from one
// page to the next.
TEST_F(WriteSitesInfoTest, GivesEveryPageItsOwnDefaultMap)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("pkg/North.htm"),
                   "<img src=\"North.png\">\r\n"
                   "<area title=\"U\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n");
    // Areas before the first image line stand directly inside "maps".
    tree.WriteFile(QStringLiteral("pkg/South.HTM"),
                   "<area title=\"U\" coords=\"4,5,6\" href=\"Unit1/Vantora.xml\">\r\n"
                   "<img src=\"South.png\">\r\n");

    EXPECT_TRUE(dialog.WriteSitesInfo());
    const QByteArray north = "\t<map name=\"default\">\r\n"
                             "\t\t<img src=\"North.png\" />\r\n"
                             "\t\t<scan id=\"guid-1\" x=\"1\" y=\"2\" size=\"3\" />\r\n"
                             "\t</map>\r\n";
    // The scan keeps its two tabs although no map is open yet: the indentation is fixed and does
    // not follow the nesting.
    const QByteArray south = "\t\t<scan id=\"guid-1\" x=\"4\" y=\"5\" size=\"6\" />\r\n"
                             "\t<map name=\"default\">\r\n"
                             "\t\t<img src=\"South.png\" />\r\n"
                             "\t</map>\r\n";
    const QByteArray head = "<?xml version=\"1.0\"?>\r\n<maps>\r\n";
    const QByteArray tail = "</maps>\r\n";
    // The pages come in the order of their names.
    EXPECT_EQ(Written(), head + north + south + tail);
}

TEST_F(WriteSitesInfoTest, IndexesThePagesInNameOrderWhateverTheDisksOrder)
{
    // Made in name order: tmpfs lists them the other way round, ext4 by a hash of the name.
    QByteArray expected = "<?xml version=\"1.0\"?>\r\n<maps>\r\n";
    QStringList pages;
    // The mixed case matters: a plain byte order would put all the "Area" names before the "area"
    // ones, while the expected order is 1 to 6.
    for (const char* name : {"Area1", "area2", "Area3", "area4", "Area5", "area6"}) {
        const QString page = QLatin1String(name) + QStringLiteral(".htm");
        tree.WriteFile(QStringLiteral("pkg/") + page, "<img src=\"" + QByteArray(name) + ".png\">\r\n");
        pages.append(page);
        expected += "\t<map name=\"default\">\r\n\t\t<img src=\"" + QByteArray(name)
                    + ".png\" />\r\n\t</map>\r\n";
    }
    expected += "</maps>\r\n";
    // If the disk already lists the pages in order, the test could pass without any sorting and
    // would prove nothing. The listing has to be taken before WriteSitesInfo adds its own file to
    // the folder.
    if (ListEntryNames(tree.Path(QStringLiteral("pkg"))) == pages)
        GTEST_SKIP() << "this file system lists these pages in name order already";

    EXPECT_TRUE(dialog.WriteSitesInfo());
    EXPECT_EQ(Written(), expected);
}

// Sites get into the index only through an area line; a site folder that no page links to is left
// out, and the result is still a success.
TEST_F(WriteSitesInfoTest, PackageWithoutPagesGivesTheFrameOnly)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    EXPECT_TRUE(dialog.WriteSitesInfo());
    EXPECT_EQ(Written(), QByteArray("<?xml version=\"1.0\"?>\r\n<maps>\r\n</maps>\r\n"));
}

// The first unreadable site document ends the whole index, not just its own entry: the good third
// area, 7,8,9, is missing too. The open map and the root are still closed, so a reader gets
// well-formed XML, and only the return value and the log tell that it is incomplete.
TEST_F(WriteSitesInfoTest, SiteDocumentNotWellFormedEndsTheIndexAsAWholeDocumentWithAWarning)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    tree.WriteSite(QStringLiteral("pkg/Unit2"), QStringLiteral("guid-2"));
    // Replaces the site's document with one whose Uid element is never closed. The returned path
    // is kept because the warning must name exactly this file.
    const QString broken = tree.WriteFile(QStringLiteral("pkg/Unit2/CubeMapMeta.xml"),
                                          "<Qarn:CubeMapMeta><Qarn:Uid>x</Qarn:CubeMapMeta>");
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<img src=\"SiteMap.png\">\r\n"
                   "<area title=\"1\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n"
                   "<area title=\"2\" coords=\"4,5,6\" href=\"Unit2/Vantora.xml\">\r\n"
                   "<area title=\"1\" coords=\"7,8,9\" href=\"Unit1/Vantora.xml\">\r\n");

    EXPECT_FALSE(dialog.WriteSitesInfo());
    EXPECT_EQ(Written(), QByteArray("<?xml version=\"1.0\"?>\r\n"
                                    "<maps>\r\n"
                                    "\t<map name=\"default\">\r\n"
                                    "\t\t<img src=\"SiteMap.png\" />\r\n"
                                    "\t\t<scan id=\"guid-1\" x=\"1\" y=\"2\" size=\"3\" />\r\n"
                                    "\t</map>\r\n"
                                    "</maps>\r\n"));
    EXPECT_EQ(dialog.m_log.WarningCount(), 1);
    EXPECT_EQ(dialog.m_log.ErrorCount(), 0);
    EXPECT_EQ(dialog.m_log.Lines(), QStringList{QStringLiteral("Warning: failed to open ") + broken});
}

// The markup step has logged the same line of the same document: the index still ends
// before the site, and the log holds the line once.
TEST_F(WriteSitesInfoTest, SiteDocumentTheLogNamesAlreadyIsNotNamedTwice)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    const QString broken = tree.WriteFile(QStringLiteral("pkg/Unit1/CubeMapMeta.xml"), "<Qarn:CubeMapMeta");
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<img src=\"SiteMap.png\">\r\n"
                   "<area title=\"1\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n");
    const QString line = QStringLiteral("Warning: failed to open ") + broken;
    // Puts the line in the log beforehand, in the very wording WriteSitesInfo would use, since the
    // check below compares whole lines.
    dialog.m_log.AddWarningLine(line);

    // Leaving out the repeated warning must not turn the failure into a success.
    EXPECT_FALSE(dialog.WriteSitesInfo());
    EXPECT_EQ(Written(), QByteArray("<?xml version=\"1.0\"?>\r\n"
                                    "<maps>\r\n"
                                    "\t<map name=\"default\">\r\n"
                                    "\t\t<img src=\"SiteMap.png\" />\r\n"
                                    "\t</map>\r\n"
                                    "</maps>\r\n"));
    EXPECT_EQ(dialog.m_log.Lines(), QStringList{line});
}

TEST_F(WriteSitesInfoTest, EscapesValuesSoTheIndexStaysWellFormed)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("placeholder"));
    // The uid is escaped here and decodes to a&b<"c">€, so the index has to escape the decoded
    // value afresh. Copying it undecoded would leave the quotes bare and end the id attribute
    // early.
    tree.WriteFile(QStringLiteral("pkg/Unit1/CubeMapMeta.xml"),
                   SiteDocument("a&amp;b&lt;\"c\"&gt;\xe2\x82\xac"));
    // The ampersand is bare because page lines are cut as plain text and not parsed as XML.
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<img src=\"Plan & Caf\xc3\xa9 \xf0\x9f\x97\xba.png\" alt=\"map\">\r\n"
                   "<area title=\"U\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n");

    EXPECT_TRUE(dialog.WriteSitesInfo());
    const QByteArray written = Written();
    // Characters beyond ASCII are written as decimal references: é is U+00E9, hence 233, and € is
    // U+20AC, hence 8364. The map sign is a surrogate pair in a QString but must come out as the
    // one code point 128506, as references to the two halves would not be valid XML.
    EXPECT_EQ(written, QByteArray("<?xml version=\"1.0\"?>\r\n"
                                  "<maps>\r\n"
                                  "\t<map name=\"default\">\r\n"
                                  "\t\t<img src=\"Plan &amp; Caf&#233; &#128506;.png\" />\r\n"
                                  "\t\t<scan id=\"a&amp;b&lt;&quot;c&quot;&gt;&#8364;\" x=\"1\" y=\"2\" size=\"3\" />\r\n"
                                  "\t</map>\r\n"
                                  "</maps>\r\n"));

    // Reads the index back with an XML parser, to show that the escaped values return to the
    // original text and not merely that the bytes match.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(written.constData(), written.size()));
    const pugi::xml_node map = document.child("maps").child("map");
    EXPECT_EQ(QString::fromUtf8(map.child("img").attribute("src").value()),
              QString::fromUtf8("Plan & Caf\xc3\xa9 \xf0\x9f\x97\xba.png"));
    EXPECT_EQ(QString::fromUtf8(map.child("scan").attribute("id").value()),
              QString::fromUtf8("a&b<\"c\">\xe2\x82\xac"));
}

TEST_F(WriteSitesInfoTest, UnwritableIndexReturnsFalseWithoutALine)
{
    tree.MakeFolder(QStringLiteral("pkg/SitesInfo.xml"));  // a folder in the file's place
    EXPECT_FALSE(dialog.WriteSitesInfo());
    // The return value is the only sign of this failure, so a caller that wants it reported has to
    // do so itself.
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty());
}

} // namespace
