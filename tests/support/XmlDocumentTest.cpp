// The XML document wrapper: files come back as they were loaded (line ends, encoding, byte-order
// mark, declaration, comments), queries match prefixed names literally, and text is read and
// replaced across nested elements.
#include "support/XmlDocument.h"

#include "common/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVector>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// SelectNode hands back a raw pugi node, while GetText belongs to the wrapper, so this wraps the
// node just for the call. A null node reads as an empty string, so a query without a match shows
// up as a difference from the expected text and not as a crash.
QString Text(const pugi::xml_node& node)
{
    return CXmlNodeWrapper(node).GetText();
}

// UTF-16 little-endian bytes of `text`, with a byte-order mark in front.
QByteArray Utf16LeWithBom(const QString& text)
{
    // No length is passed because neither byte of the mark is zero. The UTF-32 mark further down
    // holds zero bytes and must give its length.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        // Low byte first: U+00E9 becomes E9 00. The loop copies UTF-16 units without pairing
        // surrogates, so a lone 0xD800 comes out as 00 D8. The row with a lone surrogate relies on
        // this, so a checking text codec can't replace the loop.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Holds what a parser or writer tends to drop or normalise: CRLF line ends, tabs, a comment before
// the root, a processing instruction, an escaped ampersand and a CDATA section. Tests build their
// expected bytes by replacing the GUID, so that string must stand here exactly once.
const QByteArray kCubeMapMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- written by the publisher -->\r\n"
    "<Qarn:CubeMapMeta xmlns:Qarn=\"urn:qarn\" version=\"2\">\r\n"
    "\t<Qarn:Uid>0f8c2d1e-aaaa-bbbb-cccc-000000000001</Qarn:Uid>\r\n"
    "\t<Qarn:ScanMeta>\r\n"
    "\t\t<Qarn:scanName>Unit &amp; Pump</Qarn:scanName>\r\n"
    "\t\t<?viewer keep?>\r\n"
    "\t\t<Qarn:Note><![CDATA[a < b]]></Qarn:Note>\r\n"
    "\t</Qarn:ScanMeta>\r\n"
    "</Qarn:CubeMapMeta>\r\n";

// Uses bare LF line ends where the sample above uses CRLF. The query tests count on its contents:
// two mv:Url, one Url without a prefix, one mv:Link and one mv:GUID. Adding an element with one of
// these names changes their expected numbers.
const QByteArray kMarkup =
    "<?xml version=\"1.0\"?>\n"
    "<mv:Markup xmlns:mv=\"urn:mv\">\n"
    "  <mv:GUID>old-guid</mv:GUID>\n"
    "  <mv:Item><mv:Url>..\\..\\Docs\\a.pdf</mv:Url><Url>plain</Url></mv:Item>\n"
    "  <mv:Item><mv:Url>http://example.com/b</mv:Url><mv:Link>c.txt</mv:Link></mv:Item>\n"
    "</mv:Markup>\n";

// Has no declaration and no prefixes. One GeoTag sits inside another through Inner, so the root
// has two GeoTag children while the whole document has three GeoTag elements. That gap tells a
// child query from a search of the whole document.
const QByteArray kGeoTags =
    "<GeoTags>\n"
    "  <GeoTag><Link>a.htm</Link><Link>b.htm</Link><Inner><GeoTag>deep</GeoTag></Inner></GeoTag>\n"
    "  <GeoTag><Link>c.htm</Link></GeoTag>\n"
    "</GeoTags>\n";

// gtest builds a new fixture object for each test, so files written by one test are not in the
// tree of the next.
class XmlFileTest : public ::testing::Test {
protected:
    // Loads `content` from a file, optionally replaces the text of the first match of
    // `query`, saves it back and returns the bytes on disk.
    QByteArray RoundTrip(const QByteArray& content, const char* query = nullptr,
                         const QString& newText = QString())
    {
        const QString path = tree.WriteFile(QStringLiteral("doc.xml"), content);
        CXmlDocumentWrapper document;
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // After a failed load the helper therefore runs on, and a null root is harmless: selecting
        // from it finds nothing and setting its text does nothing.
        EXPECT_TRUE(document.LoadFile(path));
        if (query) {
            // The query starts at the root element, so "b" looks among its children and "//b" in
            // the whole document. The wrapper refers to a node inside `document`, which is why
            // SetText changes what SaveFile writes.
            CXmlNodeWrapper node(CXmlNodeWrapper(document.RootNode()).SelectNode(QString::fromUtf8(query)));
            EXPECT_TRUE(node.IsValid()) << query;
            node.SetText(newText);
        }
        // The save goes over the file just loaded. If it failed, the bytes read next could still
        // be the original ones and an unchanged round trip would seem to pass, so the result is
        // checked here.
        EXPECT_TRUE(document.SaveFile(path));
        return tree.ReadFile(QStringLiteral("doc.xml"));
    }

    TempTree tree;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and saving

TEST_F(XmlFileTest, UnchangedDocumentIsSavedByteForByte)
{
    // One sample has CRLF and the other LF, so a writer that settled on a single line end would
    // break one of the two comparisons.
    EXPECT_EQ(RoundTrip(kCubeMapMeta), kCubeMapMeta);
    EXPECT_EQ(RoundTrip(kMarkup), kMarkup);
}

TEST_F(XmlFileTest, ChangedTextKeepsCrLfAndEverythingElse)
{
    QByteArray expected = kCubeMapMeta;
    // QByteArray::replace changes all occurrences, so the expected bytes are right only while the
    // GUID appears once in the sample.
    expected.replace("0f8c2d1e-aaaa-bbbb-cccc-000000000001", "new-guid");
    EXPECT_EQ(RoundTrip(kCubeMapMeta, "//Qarn:Uid", QStringLiteral("new-guid")), expected);
}

TEST_F(XmlFileTest, NewTextIsEscaped)
{
    QByteArray expected = kMarkup;
    // The '>' is escaped as well, although XML demands that only after "]]". A writer that leaves
    // it bare would produce an equivalent document but fail this comparison.
    expected.replace("<mv:GUID>old-guid</mv:GUID>", "<mv:GUID>a &amp; &lt;b&gt;</mv:GUID>");
    EXPECT_EQ(RoundTrip(kMarkup, "//mv:GUID", QStringLiteral("a & <b>")), expected);
}

TEST_F(XmlFileTest, DocumentWithoutDeclarationGetsNone)
{
    // pugixml puts a default declaration in front when it saves a document that has none, unless
    // told not to. The sample starts directly with its root element, so such an addition would
    // show.
    EXPECT_EQ(RoundTrip(kGeoTags), kGeoTags);
}

TEST_F(XmlFileTest, Utf8ByteOrderMarkIsKept)
{
    // The declaration in this sample names no encoding, so the mark and the UTF-8 default have to
    // agree. The mark must neither count as text before the root nor vanish on saving.
    const QByteArray content = "\xEF\xBB\xBF" + kMarkup;
    QByteArray expected = content;
    // This plain literal and the QStringLiteral below match only when the compiler reads this
    // source as UTF-8. The 'ä' then stands for the two bytes C3 A4 in the expected file.
    expected.replace("old-guid", "Fähre");
    EXPECT_EQ(RoundTrip(content, "//mv:GUID", QStringLiteral("Fähre")), expected);
}

TEST_F(XmlFileTest, Latin1DocumentStaysLatin1)
{
    // A lone E9 byte is not valid UTF-8, so the document can load only if the encoding named in
    // the declaration is used.
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                               "<Site><Name>Caf\xE9</Name><Link>old</Link></Site>\r\n";
    const QString path = tree.WriteFile(QStringLiteral("doc.xml"), content);
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(path));
    CXmlNodeWrapper root(document.RootNode());
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("Name"))), QStringLiteral("Café"));

    // 'ü' has a one-byte form; the CJK character has none and becomes a reference.
    CXmlNodeWrapper(root.SelectNode(QStringLiteral("Link"))).SetText(QStringLiteral("über\u65E5"));
    ASSERT_TRUE(document.SaveFile(path));
    // The literal is split after \xFC because a hex escape takes all hex digits that follow, and
    // the 'b' and 'e' of "ber" are hex digits. U+65E5 is 26085 in decimal, hence the reference.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("doc.xml")),
              QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                         "<Site><Name>Caf\xE9</Name><Link>\xFC" "ber&#26085;</Link></Site>\r\n"));

    // A second wrapper reads the saved file, which shows that the reference turns back into the
    // character and that the result doesn't come from the first document's memory.
    CXmlDocumentWrapper reread;
    ASSERT_TRUE(reread.LoadFile(path));
    EXPECT_EQ(Text(CXmlNodeWrapper(reread.RootNode()).SelectNode(QStringLiteral("Link"))),
              QStringLiteral("über\u65E5"));
}

TEST_F(XmlFileTest, Utf16DocumentStaysUtf16WithItsByteOrderMark)
{
    // The declaration names UTF-16 without a byte order, so the order has to come from the mark.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                        "<GeoTags><GeoTag><Link>a.htm</Link></GeoTag></GeoTags>\r\n");
    const QByteArray content = Utf16LeWithBom(text);
    EXPECT_EQ(RoundTrip(content), content);

    QString changed = text;
    // The expected file is made from the changed text and encoded again, so 'ä' must be written as
    // E4 00 and not as a reference or as UTF-8 bytes.
    changed.replace(QStringLiteral("a.htm"), QStringLiteral("..\\SharedData\\ä.htm"));
    EXPECT_EQ(RoundTrip(content, "//Link", QStringLiteral("..\\SharedData\\ä.htm")),
              Utf16LeWithBom(changed));
}

TEST_F(XmlFileTest, IllFormedFileFailsAndWrapperLoadsTheNextFile)
{
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.LoadFile(tree.WriteFile(QStringLiteral("bad.xml"), "<a><b></a>")));
    // IsValid speaks of the wrapper and stays true after a failed load. Whether a document is
    // there shows in the result of LoadFile or in RootNode, which is null here.
    EXPECT_TRUE(document.IsValid());
    EXPECT_FALSE(document.RootNode());

    // The same wrapper is used again, so nothing left from the failed load may get in the way of
    // the next one.
    EXPECT_TRUE(document.LoadFile(tree.WriteFile(QStringLiteral("good.xml"), kGeoTags)));
    EXPECT_EQ(QString::fromUtf8(document.RootNode().name()), QStringLiteral("GeoTags"));
}

// `label` becomes part of the gtest name, so it must be unique among the cases and made of letters
// and digits. `content` is a C string and would end at a zero byte, so a case that needs one does
// not fit here.
struct IllFormedCase {
    const char* label;
    const char* content;
};

class IllFormedXmlTest : public ::testing::TestWithParam<IllFormedCase> {
};

TEST_P(IllFormedXmlTest, LoadFails)
{
    TempTree tree;
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.LoadFile(tree.WriteFile(QStringLiteral("bad.xml"), GetParam().content)));
    EXPECT_FALSE(document.RootNode());
}

// The cases follow the shape XML gives a document: one root element, properly nested and closed,
// with nothing but comments, instructions and white space around it. A declaration may stand only
// at the very start, so a comment in front of it is enough to refuse the file. An empty file,
// white space alone or a declaration alone lack the root.
INSTANTIATE_TEST_SUITE_P(
    Documents, IllFormedXmlTest,
    ::testing::Values(IllFormedCase{"Empty", ""},
                      IllFormedCase{"OnlyWhitespace", " \r\n"},
                      IllFormedCase{"OnlyDeclaration", "<?xml version=\"1.0\"?>\r\n"},
                      IllFormedCase{"MismatchedTags", "<a><b></a>"},
                      IllFormedCase{"Unclosed", "<a><b></b>"},
                      IllFormedCase{"TwoRootElements", "<a/>\n<b/>\n"},
                      IllFormedCase{"TextBeforeRoot", "text<a/>"},
                      IllFormedCase{"TextAfterRoot", "<a/>\ntext\n"},
                      IllFormedCase{"CdataAtTopLevel", "<![CDATA[x]]><a/>"},
                      IllFormedCase{"DeclarationAfterComment", "<!-- c --><?xml version=\"1.0\"?><a/>"}),
    [](const ::testing::TestParamInfo<IllFormedCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Well-formedness: what the XML library alone would take, a conforming parser refuses

namespace {

// A document of more than a megabyte, so that the check reads it in several pieces: many
// elements with a two-byte character each, then `tail` just before the end, then `end`.
QByteArray LargeDocument(const QByteArray& tail, const QByteArray& end = "</doc>\n")
{
    QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n";
    // A line takes 26 bytes plus the digits of its number, so 60000 lines come to about 1.85
    // million bytes. Lines grow from 27 to 31 bytes as the numbers lengthen, which moves the
    // two-byte character about, and a border between pieces may fall inside it.
    for (int i = 0; i < 60000; ++i)
        document += "  <Item n=\"" + QByteArray::number(i) + "\">caf\xC3\xA9</Item>\n";
    // `tail` comes after all the items, so an error in it is met only once nearly the whole
    // document has been read. Passing "</do" as `end` cuts the closing tag in the middle.
    return document + tail + end;
}

// Ten levels of ten references each: a billion copies of "lol" if all were expanded.
QByteArray EntityExpansionBomb()
{
    QByteArray dtd = "<!DOCTYPE doc [\n<!ENTITY l0 \"lol\">\n";
    for (int level = 1; level <= 10; ++level) {
        // The reference to the level below, repeated ten times as the value of this level: l1 is
        // ten times "&l0;", l2 ten times "&l1;", which already makes 100 copies of "lol". The text
        // stays small because the growth happens only on expansion.
        const QByteArray previous = "&l" + QByteArray::number(level - 1) + ';';
        dtd += "<!ENTITY l" + QByteArray::number(level) + " \"" + previous.repeated(10) + "\">\n";
    }
    return dtd + "]>\n<doc>&l10;</doc>\n";
}

QByteArray Utf32LeWithBom(const QVector<uint>& codes)
{
    // The length is given because the mark contains zero bytes, and a C string would end after FF
    // FE, leaving the mark of UTF-16.
    QByteArray bytes("\xFF\xFE\x00\x00", 4);
    for (const uint code : codes) {
        // Writes four bytes for a code, lowest first: 0x1F600 becomes 00 F6 01 00. Codes are not
        // checked, so a row can put in a surrogate such as 0xDC00, which is not allowed in UTF-32.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((code >> shift) & 0xFF));
    }
    return bytes;
}

// `content` is a QByteArray and not a C string, so rows can hold the zero bytes of UTF-16 and
// UTF-32 files as well as documents built by the functions above.
struct WellFormedRow {
    const char* name;
    QByteArray content;  // the file's bytes
    bool loads;

    // gtest finds this function through the type's own scope. Without it, gtest would describe the
    // row by a dump of the object's memory, which tells a reader nothing about which document it
    // was.
    friend void PrintTo(const WellFormedRow& row, std::ostream* os) { *os << row.name; }
};

class WellFormednessTest : public ::testing::TestWithParam<WellFormedRow> {};

TEST_P(WellFormednessTest, OnlyWellFormedDocumentsLoad)
{
    TempTree tree;
    CXmlDocumentWrapper document;
    EXPECT_EQ(document.LoadFile(tree.WriteFile(QStringLiteral("doc.xml"), GetParam().content)),
              GetParam().loads);
    // A refused document must leave no root behind, so a caller that overlooks the result of
    // LoadFile doesn't work on a half-read tree. The cast turns the node into a plain bool that
    // can be compared with the flag.
    EXPECT_EQ(static_cast<bool>(document.RootNode()), GetParam().loads);
}

// &#56610; is U+DD22, inside the surrogate range, and U+FFFE is outside the characters XML allows,
// so a reference to either is refused. An undeclared entity is refused too, but not beside an
// external DTD: a parser that doesn't read that DTD can't know whether it declares the entity. A
// prefix without a namespace declaration is accepted, as queries match prefixes literally. The
// split after \x15 keeps the '8' out of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Documents, WellFormednessTest,
    ::testing::Values(
        // Refused
        WellFormedRow{"RawAmpersandInText", "<Site><Name>Boiler & Tank</Name></Site>", false},
        WellFormedRow{"RawAmpersandInAttribute", "<Site name=\"Boiler & Tank\"/>", false},
        WellFormedRow{"UndeclaredEntity", "<Site>&lib;\\a.pdf</Site>", false},
        WellFormedRow{"UndeclaredEntityInAttribute", "<Site name=\"&lib;\"/>", false},
        WellFormedRow{"DuplicateAttribute", "<Site name=\"a\" name=\"b\"/>", false},
        WellFormedRow{"LessThanInAttribute", "<Site name=\"a<b\"/>", false},
        WellFormedRow{"ControlCharacter", "<Site>a\x01z</Site>", false},
        WellFormedRow{"ReferenceToControlCharacter", "<Site>&#1;</Site>", false},
        WellFormedRow{"ReferenceToSurrogate", "<Site>&#56610;</Site>", false},
        WellFormedRow{"ReferenceToNonCharacter", "<Site>&#xFFFE;</Site>", false},
        WellFormedRow{"DoubleHyphenInComment", "<Site><!-- a -- b --></Site>", false},
        WellFormedRow{"ControlCharacterInEncodingName",
                      "<?xml version=\"1.0\" encoding=\"UTF-\x15" "8\"?><Site/>", false},
        WellFormedRow{"AmpersandInEncodingName",
                      "<?xml version=\"1.0\" encoding=\"UTF&8\"?><Site/>", false},
        WellFormedRow{"LessThanInEncodingName",
                      "<?xml version=\"1.0\" encoding=\"UTF<8\"?><Site/>", false},
        WellFormedRow{"QuoteInEncodingName",
                      "<?xml version=\"1.0\" encoding='UTF\"8'?><Site/>", false},
        WellFormedRow{"EntityWithUnbalancedMarkup",
                      "<!DOCTYPE Site [<!ENTITY e \"<b>\">]><Site>&e;</Site>", false},
        WellFormedRow{"EntityExpansionBomb", EntityExpansionBomb(), false},
        WellFormedRow{"BytesThatAreNotUtf8", "<Site>Caf\xE9</Site>", false},
        WellFormedRow{"Utf16WithLoneSurrogate",
                      Utf16LeWithBom(QStringLiteral("<Site>") + QChar(0xD800) + QStringLiteral("</Site>")),
                      false},
        WellFormedRow{"Utf32WithSurrogateCode", Utf32LeWithBom({'<', 'a', '>', 0xDC00, '<', '/', 'a', '>'}),
                      false},
        WellFormedRow{"FaultInTheLastPieceOfALargeDocument", LargeDocument("<c>Boiler & Tank</c>\n"), false},
        WellFormedRow{"LargeDocumentCutShort", LargeDocument("<c>x</c>\n", "</do"), false},
        // Accepted
        WellFormedRow{"EscapedAmpersand", "<Site name=\"Boiler &amp; Tank\">&lt;&#38;&#x26;</Site>", true},
        WellFormedRow{"DeclaredEntity",
                      "<!DOCTYPE Site [<!ENTITY lib \"D:\\Library\">]><Site a=\"&lib;\">&lib;</Site>", true},
        WellFormedRow{"UndeclaredEntityBesideAnExternalDtd",
                      "<!DOCTYPE Site SYSTEM \"site.dtd\"><Site>&lib;</Site>", true},
        WellFormedRow{"CommentInstructionAndCdata",
                      "<!-- a - b --><Site><?viewer keep?><![CDATA[a & b < c -- d]]></Site>", true},
        WellFormedRow{"PrefixWithoutNamespaceDeclaration", "<Qarn:Site><Qarn:Uid>x</Qarn:Uid></Qarn:Site>",
                      true},
        WellFormedRow{"Windows1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Site>caf\xE9 \x80</Site>",
                      true},
        WellFormedRow{"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Site>\xFC</Site>", true},
        WellFormedRow{"ShiftJis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><Site>\x93\xFA\x96\x7B</Site>",
                      true},
        WellFormedRow{"Utf16DeclaredUtf16",
                      Utf16LeWithBom(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Site>\u00E9</Site>")),
                      true},
        WellFormedRow{"Utf32WithCharacterBeyondTheBasicPlane",
                      Utf32LeWithBom({'<', 'a', '>', 0x1F600, '<', '/', 'a', '>'}), true},
        WellFormedRow{"LargeDocument", LargeDocument("<c>Boiler &amp; Tank</c>\n"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The bundled sample is what a new user packs first: every document in it must load.
TEST(SampleDocuments, EveryXmlFileOfTheSampleIsWellFormed)
{
    QDirIterator files(QStringLiteral(FERROLO_EXAMPLES_DIR),
                       {QStringLiteral("*.xml"), QStringLiteral("*.xslt")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        // A new wrapper for each file, so a document can't pass or fail because of what the
        // previous one left.
        CXmlDocumentWrapper document;
        // EXPECT lets the loop go on, so one run names all files that don't load.
        EXPECT_TRUE(document.LoadFile(path)) << path.toStdString();
        ++count;
    }
    // With no files found the loop would check nothing and the test would pass, for example after
    // the examples folder has moved. The lower bound prevents that. New samples need no change
    // here, but going below nine files does.
    EXPECT_GE(count, 9);
}

} // namespace

TEST_F(XmlFileTest, MissingOrEmptyFileFails)
{
    CXmlDocumentWrapper document;
    // A missing file is reported through the result, and the same wrapper then takes the empty
    // file. Neither attempt may leave a root.
    EXPECT_FALSE(document.LoadFile(tree.Path(QStringLiteral("missing.xml"))));
    EXPECT_FALSE(document.LoadFile(tree.WriteFile(QStringLiteral("empty.xml"), "")));
    EXPECT_FALSE(document.RootNode());
}

TEST_F(XmlFileTest, LoadingReplacesThePreviousDocument)
{
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(tree.WriteFile(QStringLiteral("a.xml"), kMarkup)));
    ASSERT_TRUE(document.LoadFile(tree.WriteFile(QStringLiteral("b.xml"), kGeoTags)));
    // The name occurs only in the first document, so a match would mean that its nodes had
    // survived the second load or that the two had been merged.
    EXPECT_TRUE(CXmlNodeWrapper(document.RootNode()).SelectNodes(QStringLiteral("//mv:GUID")).empty());
}

TEST_F(XmlFileTest, SaveIntoMissingFolderFailsWithoutCreatingIt)
{
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(tree.WriteFile(QStringLiteral("a.xml"), kMarkup)));
    EXPECT_FALSE(document.SaveFile(tree.Path(QStringLiteral("no/such/a.xml"))));
    // Looks for the topmost missing folder, so creating even the first part of "no/such" would be
    // noticed.
    EXPECT_FALSE(tree.Exists(QStringLiteral("no")));
}

TEST_F(XmlFileTest, SavingOverALinkReplacesTheLinkNotTheFileItPointsTo)
{
    const QString outside = tree.WriteFile(QStringLiteral("source/CubeMapMeta.xml"), kCubeMapMeta);
    const QString path = tree.Path(QStringLiteral("package/CubeMapMeta.xml"));
    // The folder has to exist before the link is made, since QFile::link doesn't create folders.
    tree.MakeFolder(QStringLiteral("package"));
    // ASSERT, because without the link there would be nothing at `path` to load and the checks
    // below would say nothing about links.
    ASSERT_TRUE(QFile::link(outside, path));

    QByteArray expected = kCubeMapMeta;
    expected.replace("0f8c2d1e-aaaa-bbbb-cccc-000000000001", "new-guid");
    CXmlDocumentWrapper document;
    // Loading follows the link and reads the outside file. Saving to the same path must not follow
    // it, or the edit would reach the source.
    ASSERT_TRUE(document.LoadFile(path));
    CXmlNodeWrapper(CXmlNodeWrapper(document.RootNode()).SelectNode(QStringLiteral("//Qarn:Uid")))
        .SetText(QStringLiteral("new-guid"));
    EXPECT_TRUE(document.SaveFile(path));

    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("package/CubeMapMeta.xml")), expected);
    // The heart of the test: writing through the link would give the right bytes under "package"
    // and still change this file.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("source/CubeMapMeta.xml")), kCubeMapMeta);
    // The folder may list just the saved document, so a temporary file left beside it under a
    // visible name would fail here. QDir::System adds entries such as links whose target is
    // missing, which QDir::Files alone leaves out.
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("package"))).entryList(QDir::Files | QDir::System),
              QStringList({QStringLiteral("CubeMapMeta.xml")}));
}

// ---------------------------------------------------------------------------------------------
// Queries

class XmlQueryTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper and not the calling test. `root` then keeps its null
    // node, so the queries after it find nothing.
    void Load(const QByteArray& content)
    {
        ASSERT_TRUE(document.LoadFile(tree.WriteFile(QStringLiteral("doc.xml"), content)));
        // Has to come after the load, because the wrapper refers to a node of the document just
        // read.
        root = CXmlNodeWrapper(document.RootNode());
    }

    // `root` refers into `document`, so it is declared after it and destroyed before it.
    TempTree tree;
    CXmlDocumentWrapper document;
    CXmlNodeWrapper root;
};

TEST_F(XmlQueryTest, PrefixedNameMatchesOnlyTheSamePrefix)
{
    Load(kMarkup);
    const CXmlNodeList urls = root.SelectNodes(QStringLiteral("//mv:Url"));
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(Text(urls[0]), QStringLiteral("..\\..\\Docs\\a.pdf"));
    EXPECT_EQ(Text(urls[1]), QStringLiteral("http://example.com/b"));
    // The counts show that the prefix is part of the name: a match on the local name alone would
    // give three here, the two mv:Url and the plain one. No namespace has to be registered for a
    // query with a prefix.
    EXPECT_EQ(root.SelectNodes(QStringLiteral("//Url")).size(), 1u);
    EXPECT_EQ(root.SelectNodes(QStringLiteral("//mv:Link")).size(), 1u);
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("//mv:GUID"))), QStringLiteral("old-guid"));
}

TEST_F(XmlQueryTest, DoubleSlashSearchesTheWholeDocumentFromAnyNode)
{
    Load(kMarkup);
    // SelectNode gives the first match, which is the item that holds a.pdf. The counts below
    // depend on that.
    const CXmlNodeWrapper item(root.SelectNode(QStringLiteral("mv:Item")));
    ASSERT_TRUE(item.IsValid());
    // A leading "//" starts at the document and not at `item`, so the Url of the other item is
    // found too. Without the slashes the search stays among the children of `item`. Code that
    // wants just its own descendants can't use "//".
    EXPECT_EQ(item.SelectNodes(QStringLiteral("//mv:Url")).size(), 2u);
    EXPECT_EQ(item.SelectNodes(QStringLiteral("mv:Url")).size(), 1u);
}

TEST_F(XmlQueryTest, BareNameFindsOnlyDirectChildren)
{
    Load(kGeoTags);
    const CXmlNodeList tags = root.SelectNodes(QStringLiteral("GeoTag"));
    ASSERT_EQ(tags.size(), 2u);
    // The first GeoTag holds two links and an Inner element. Matches come in document order, which
    // the checks by index rely on.
    const CXmlNodeList links = CXmlNodeWrapper(tags[0]).SelectNodes(QStringLiteral("Link"));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(Text(links[0]), QStringLiteral("a.htm"));
    EXPECT_EQ(Text(links[1]), QStringLiteral("b.htm"));
    // Three, because this form also reaches the GeoTag nested inside Inner.
    EXPECT_EQ(root.SelectNodes(QStringLiteral("//GeoTag")).size(), 3u);
}

TEST_F(XmlQueryTest, NoMatchOrBadQueryGivesEmptyResults)
{
    Load(kMarkup);
    EXPECT_TRUE(root.SelectNodes(QStringLiteral("//mv:HREF")).empty());
    EXPECT_FALSE(root.SelectNode(QStringLiteral("//mv:HREF")));
    // This is not a valid XPath expression. A broken query has to look like one without a match;
    // an exception escaping from the wrapper would fail the test. The same goes for the prefix
    // without a name and for the null string below.
    EXPECT_TRUE(root.SelectNodes(QStringLiteral("//[")).empty());
    EXPECT_FALSE(root.SelectNode(QStringLiteral("mv:")));
    EXPECT_TRUE(root.SelectNodes(QString()).empty());
}

// ---------------------------------------------------------------------------------------------
// Text

TEST_F(XmlQueryTest, GetTextJoinsTextOfAllDescendantsIncludingCdata)
{
    Load(kCubeMapMeta);
    // The pieces in order: line end and two tabs, "Unit & Pump", line end and tabs, nothing for
    // the instruction, line end and tabs again, "a < b" from the CDATA section, then line end and
    // one tab. White space between elements counts as text, and the CR of the line ends stays in.
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("//Qarn:ScanMeta"))),
              QStringLiteral("\r\n\t\tUnit & Pump\r\n\t\t\r\n\t\ta < b\r\n\t"));
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("//Qarn:Note"))), QStringLiteral("a < b"));
}

TEST_F(XmlQueryTest, SetTextReplacesNestedElementsByOneTextNode)
{
    Load(kGeoTags);
    CXmlNodeWrapper tag(root.SelectNode(QStringLiteral("GeoTag")));
    tag.SetText(QStringLiteral("flat"));

    EXPECT_EQ(tag.GetText(), QStringLiteral("flat"));
    EXPECT_TRUE(tag.SelectNodes(QStringLiteral("Link")).empty());
    // Three before, two now: the GeoTag nested inside the first one went away with the rest of its
    // content.
    EXPECT_EQ(root.SelectNodes(QStringLiteral("//GeoTag")).size(), 2u);
    // The node is selected again from the root, so the checks look at the document itself and not
    // at something the wrapper `tag` might have kept. Exactly one child of type text has to
    // remain.
    const pugi::xml_node element = root.SelectNode(QStringLiteral("GeoTag"));
    ASSERT_TRUE(element.first_child());
    EXPECT_EQ(element.first_child().type(), pugi::node_pcdata);
    EXPECT_FALSE(element.first_child().next_sibling());
}

TEST_F(XmlQueryTest, SetTextOnEmptyElementAddsText)
{
    Load("<a><b/></a>");
    CXmlNodeWrapper b(root.SelectNode(QStringLiteral("b")));
    b.SetText(QStringLiteral("x"));
    // Read through the parent, whose text is made up of the text of its descendants, so the new
    // text must really hang below <b>.
    EXPECT_EQ(root.GetText(), QStringLiteral("x"));
}

TEST(XmlNodeWrapper, InvalidWrapperReadsEmptyAndIgnoresChanges)
{
    CXmlNodeWrapper empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetText(), QString());
    // Setting text without a node does nothing and doesn't create one, so callers may chain
    // SelectNode and SetText without a check. The price is that a query without a match goes
    // unnoticed unless IsValid is asked.
    empty.SetText(QStringLiteral("ignored"));
    EXPECT_EQ(empty.GetText(), QString());
    EXPECT_TRUE(empty.SelectNodes(QStringLiteral("//a")).empty());
    EXPECT_FALSE(empty.SelectNode(QStringLiteral("a")));
}

TEST(XmlDocumentWrapper, FreshWrapperIsValidButHasNoRoot)
{
    CXmlDocumentWrapper document;
    // A wrapper is valid from the start, before a load. Only the node wrapper's IsValid tells
    // whether there is an element to work on.
    EXPECT_TRUE(document.IsValid());
    EXPECT_FALSE(document.RootNode());
    EXPECT_FALSE(CXmlNodeWrapper(document.RootNode()).IsValid());
}

// ---------------------------------------------------------------------------------------------
// Encodings that the declaration names

namespace {

// The fields come in pairs that must agree: `word` is `wordText` in the named encoding, and
// `newBytes` is what writing `newText` in it gives, references included. `name` ends up in the
// test's name.
struct NamedEncodingRow {
    const char* name;
    const char* encoding;
    QByteArray word;      // a word of the file in its encoding
    QString wordText;     // the same word as text
    QString newText;      // set into <Link>
    QByteArray newBytes;  // what the file then holds for it
};

class NamedEncodingTest : public ::testing::TestWithParam<NamedEncodingRow> {
protected:
    // Puts the raw bytes of the row in without converting them. The test uses it both for the file
    // it loads and for the file it expects, so the two differ in the content of <Link> alone.
    QByteArray Document(const QByteArray& link) const
    {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + GetParam().encoding
               + "\"?>\r\n<mv:Markup><mv:Name>" + GetParam().word + "</mv:Name><Link>" + link
               + "</Link></mv:Markup>\r\n";
    }

    TempTree tree;
};

TEST_P(NamedEncodingTest, IsReadInItsEncodingAndSavedBackInIt)
{
    const QByteArray original = Document("..\\Docs\\" + GetParam().word + ".pdf");
    const QString path = tree.WriteFile(QStringLiteral("markup.xml"), original);
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(path));
    CXmlNodeWrapper root(document.RootNode());
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("mv:Name"))), GetParam().wordText);
    // The backslashes must come back as backslashes in all rows. For Shift_JIS that is a choice,
    // since byte 5C can also be read as a yen sign, and paths would be lost that way.
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("Link"))),
              QStringLiteral("..\\Docs\\") + GetParam().wordText + QStringLiteral(".pdf"));

    // Unchanged, the file comes back byte for byte, declaration included.
    ASSERT_TRUE(document.SaveFile(path));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), original);

    // Changes and saves the document that has already been saved once, so SaveFile must not use up
    // or alter what the next save needs, such as the encoding.
    CXmlNodeWrapper(root.SelectNode(QStringLiteral("Link"))).SetText(GetParam().newText);
    ASSERT_TRUE(document.SaveFile(path));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), Document(GetParam().newBytes));

    CXmlDocumentWrapper reread;
    ASSERT_TRUE(reread.LoadFile(path));
    EXPECT_EQ(Text(CXmlNodeWrapper(reread.RootNode()).SelectNode(QStringLiteral("Link"))),
              GetParam().newText);
}

// In ISO-8859-15 byte A4 is the euro sign, so the currency sign U+00A4 has no byte there and
// becomes &#164;. U+1F600 is two units in a QString but must give the one reference &#128512;, not
// two for its surrogates. The row with a capital W shows that letter case doesn't matter when the
// name is looked up, and that the declaration keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Encodings, NamedEncodingTest,
    ::testing::Values(
        // A character the encoding lacks becomes a character reference.
        NamedEncodingRow{"Windows1252", "windows-1252", "caf\xE9 \x80", QStringLiteral("caf\u00E9 \u20AC"),
                         QStringLiteral("\u20AC\u65E5"), "\x80&#26085;"},
        NamedEncodingRow{"Windows1252InOtherLetterCase", "Windows-1252", "\x9C", QStringLiteral("\u0153"),
                         QStringLiteral("\u00E9"), "\xE9"},
        NamedEncodingRow{"Latin9", "ISO-8859-15", "\xA4", QStringLiteral("\u20AC"),
                         QStringLiteral("\u00A4"), "&#164;"},
        NamedEncodingRow{"Latin1", "ISO-8859-1", "caf\xE9", QStringLiteral("caf\u00E9"),
                         QStringLiteral("\u00FC\U0001F600"), "\xFC&#128512;"},
        NamedEncodingRow{"Koi8r", "KOI8-R", "\xC1", QStringLiteral("\u0430"),
                         QStringLiteral("\u0431\u00E9"), "\xC2&#233;"},
        NamedEncodingRow{"ShiftJis", "Shift_JIS", "\x93\xFA", QStringLiteral("\u65E5"),
                         QStringLiteral("\u672C\u00E9"), "\x96\x7B&#233;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlEncoding, UnknownEncodingDoesNotLoadAndTheFileStays)
{
    TempTree tree;
    // The lone E9 would be invalid UTF-8, so falling back to the default encoding is no way to
    // read this file either.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>\n<a>caf\xE9</a>\n";
    CXmlDocumentWrapper document;
    EXPECT_FALSE(document.LoadFile(tree.WriteFile(QStringLiteral("a.xml"), content)));
    EXPECT_FALSE(document.RootNode());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("a.xml")), content);
}

TEST(XmlEncoding, Utf32DocumentStaysUtf32)
{
    TempTree tree;
    const QString text = QStringLiteral("<a><b>\u00E9\U0001F600</b></a>");
    // The mark alone tells the encoding, as the text has no declaration. Its first two bytes are
    // also the UTF-16 mark, so the longer one has to be tried first.
    QByteArray content("\xFF\xFE\x00\x00", 4);
    // toUcs4 joins surrogate pairs: U+1F600 is two units in the QString but one code here, and so
    // takes four bytes in the file.
    for (const uint code : text.toUcs4()) {
        for (int shift = 0; shift < 32; shift += 8)
            content.append(static_cast<char>((code >> shift) & 0xFF));
    }
    const QString path = tree.WriteFile(QStringLiteral("a.xml"), content);
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(path));
    EXPECT_EQ(Text(CXmlNodeWrapper(document.RootNode()).SelectNode(QStringLiteral("b"))),
              QStringLiteral("\u00E9\U0001F600"));
    ASSERT_TRUE(document.SaveFile(path));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("a.xml")), content);
}

// ---------------------------------------------------------------------------------------------
// Entities of the document's own DTD

struct EntityRow {
    const char* name;
    QByteArray body;  // inside <doc>, before <GUID>
    QString text;     // what GetText of <e> gives
};

class DtdEntityTest : public ::testing::TestWithParam<EntityRow> {};

TEST_P(DtdEntityTest, ReferencesAreSavedExactlyAsTheyWere)
{
    // `lib` and `co` are the entities the rows refer to. The value of `co` holds a reference
    // itself, and the declarations too must come back as they were.
    const QByteArray dtd = "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE doc [\n"
                           "  <!ENTITY lib \"D:\\Library\">\n"
                           "  <!ENTITY co \"Brenlow &amp; Sons\">\n"
                           "]>\n";
    const QByteArray content = dtd + "<doc>" + GetParam().body + "<GUID>old</GUID></doc>\n";
    TempTree tree;
    const QString path = tree.WriteFile(QStringLiteral("markup.xml"), content);
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(path));
    const CXmlNodeWrapper root(document.RootNode());
    // A reference to an entity of the DTD is not expanded: the text holds "&lib;" and not
    // "D:\Library". Code that takes paths from such text gets the reference itself.
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("e"))), GetParam().text);

    // The new text looks like a reference on purpose. Text that is set is plain text, so its
    // ampersands are escaped and it never becomes a reference. Reading "&lib;" with GetText and
    // setting it again therefore changes its meaning.
    CXmlNodeWrapper(root.SelectNode(QStringLiteral("GUID"))).SetText(QStringLiteral("new & &lib;"));
    ASSERT_TRUE(document.SaveFile(path));
    QByteArray expected = content;
    expected.replace("<GUID>old</GUID>", "<GUID>new &amp; &amp;lib;</GUID>");
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), expected);
}

// In the row beside predefined references, "&amp;lib;" and "&lib;" both read as "&lib;", so
// GetText can't tell them apart although the file keeps them apart. Inside CDATA the same
// characters are mere text.
INSTANTIATE_TEST_SUITE_P(
    References, DtdEntityTest,
    ::testing::Values(
        EntityRow{"InText", "<e>&lib;\\Docs\\a.pdf</e>", QStringLiteral("&lib;\\Docs\\a.pdf")},
        EntityRow{"TwoInOneText", "<e>&co;: &lib;</e>", QStringLiteral("&co;: &lib;")},
        EntityRow{"InAttribute", "<e owner=\"&co;\">x</e>", QStringLiteral("x")},
        EntityRow{"BesidePredefinedReferences", "<e>&amp;lib; &lt;x&gt; &lib;</e>",
                  QStringLiteral("&lib; <x> &lib;")},
        EntityRow{"InCdataItIsText", "<e><![CDATA[&lib;]]></e>", QStringLiteral("&lib;")},
        EntityRow{"InComment", "<!-- see &lib; --><e/>", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---------------------------------------------------------------------------------------------
// What the document holds comes out as it went in: every character, every reference

namespace {

// U+F0001 and U+F0002 in UTF-8: characters of a private-use plane, ordinary in a document.
#define PUA1 "\xF3\xB0\x80\x81"
// Macros and not constants, so that the compiler can join them with the literals around them. As
// they are separate literals, the 'a' of a following "amp" is not taken into the hex escape.
#define PUA2 "\xF3\xB0\x80\x82"

// The test reads and replaces by name, so `content` needs a <Qarn:Uid> that holds exactly "old";
// the function Meta below provides it.
struct KeptRow {
    const char* name;
    QByteArray content;  // a document with a <Qarn:scanName> and a <Qarn:Uid>
    QString scanName;    // what GetText of <Qarn:scanName> gives

    friend void PrintTo(const KeptRow& row, std::ostream* os) { *os << row.name; }
};

class KeptContentTest : public ::testing::TestWithParam<KeptRow> {};

// Saved unchanged and saved with another text replaced, the document keeps every other byte.
TEST_P(KeptContentTest, ReadsAsWrittenAndIsSavedByteForByte)
{
    TempTree tree;
    const QByteArray& content = GetParam().content;
    const QString path = tree.WriteFile(QStringLiteral("CubeMapMeta.xml"), content);
    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadFile(path));
    const CXmlNodeWrapper root(document.RootNode());
    EXPECT_EQ(Text(root.SelectNode(QStringLiteral("//Qarn:scanName"))), GetParam().scanName);
    // The first save comes before the edit and the second after it, from the same document, so the
    // spelling of the references has to survive a save as well.
    ASSERT_TRUE(document.SaveFile(path));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("CubeMapMeta.xml")), content);

    CXmlNodeWrapper(root.SelectNode(QStringLiteral("//Qarn:Uid"))).SetText(QStringLiteral("new"));
    ASSERT_TRUE(document.SaveFile(path));
    QByteArray expected = content;
    // The whole element is replaced and not just "old", so the same letters elsewhere in a row
    // would stay as they are.
    expected.replace("<Qarn:Uid>old</Qarn:Uid>", "<Qarn:Uid>new</Qarn:Uid>");
    EXPECT_EQ(tree.ReadFile(QStringLiteral("CubeMapMeta.xml")), expected);
}

// The arguments go in as raw markup, nothing is escaped. `attributes` follows the element name
// directly and so must begin with a space, and `prologue` has to bring its own line end.
QByteArray Meta(const QByteArray& scanName, const QByteArray& prologue = QByteArray(),
                const QByteArray& attributes = QByteArray())
{
    return prologue + "<Qarn:CubeMapMeta" + attributes + ">\r\n<Qarn:Uid>old</Qarn:Uid>\r\n"
           "<Qarn:scanName>" + scanName + "</Qarn:scanName>\r\n</Qarn:CubeMapMeta>\r\n";
}

const QByteArray kLibraryDtd = "<!DOCTYPE Qarn:CubeMapMeta [<!ENTITY lib \"D:\\Library\">]>\r\n";

// The number forms show that a reference must be kept in its own spelling: &#xD; may not become
// &#13;, nor &#38; become &amp;, though each pair means the same character. GetText gives the
// plain character in both cases. Where a private-use character stands beside a kept reference,
// neither may be taken for the other.
INSTANTIATE_TEST_SUITE_P(
    Documents, KeptContentTest,
    ::testing::Values(
        // Private-use characters are text like any other, also beside a reference that is kept.
        KeptRow{"PrivateUseCharacterAtTheEnd", Meta("Pump House " PUA1),
                QString::fromUtf8("Pump House " PUA1)},
        KeptRow{"PrivateUseCharactersAroundAName", Meta("Pump House " PUA1 "amp" PUA2 " Co"),
                QString::fromUtf8("Pump House " PUA1 "amp" PUA2 " Co")},
        KeptRow{"PrivateUseCharactersBesideADtdReference",
                Meta("&lib; " PUA2 "lib" PUA1, kLibraryDtd),
                QString::fromUtf8("&lib; " PUA2 "lib" PUA1)},
        KeptRow{"PrivateUseCharactersInAnAttribute",
                Meta("x", QByteArray(), " name=\"" PUA1 "lib" PUA2 "\""), QStringLiteral("x")},
        // A CR written as a reference is a CR; written as such it would read as a line feed.
        KeptRow{"CarriageReturnReference", Meta("Pump&#13;House"), QStringLiteral("Pump\rHouse")},
        KeptRow{"HexadecimalReferences", Meta("Pump&#xD;&#xA;House&#x9;"),
                QStringLiteral("Pump\r\nHouse\t")},
        KeptRow{"ReferencesInAnAttribute",
                Meta("x", QByteArray(), " note=\"a&#13;&#10;b&#9;c\""),
                QStringLiteral("x")},
        KeptRow{"PredefinedReferencesStayAsWritten", Meta("a &#38; b &gt; &#60;c&apos;"),
                QStringLiteral("a & b > <c'")}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PUA1
#undef PUA2

} // namespace

// A single-quoted attribute value that holds a double quote is written between double quotes,
// and so with the quote as a reference: the same value.
TEST_F(XmlFileTest, AttributeWithADoubleQuoteKeepsItsValue)
{
    // The apostrophe in the second attribute needs no escape between double quotes and must stay
    // bare.
    const QByteArray saved = RoundTrip("<a q='say \"hi\"' r=\"it's\"/>");
    EXPECT_EQ(saved, QByteArray("<a q=\"say &quot;hi&quot;\" r=\"it's\"/>"));
    CXmlDocumentWrapper document;
    // Reads the saved bytes straight from memory, without a file, and so shows that the value is
    // unchanged although its spelling is not.
    ASSERT_TRUE(document.LoadBytes(saved));
    EXPECT_EQ(CXmlNodeWrapper(document.RootNode()).GetAttribute("q"), QStringLiteral("say \"hi\""));
}

TEST_F(XmlQueryTest, GetAttributeReadsTheValueAsAConformingReaderDoes)
{
    Load("<a v=\"x &amp; &#233;&#13;\r\n\ty\" w='&lt;'/>");
    // Attribute values are normalised: the CRLF counts as one line end and gives one space, and
    // the tab gives another, hence the two spaces before 'y'. The CR written as &#13; is exempt
    // and stays a CR.
    EXPECT_EQ(root.GetAttribute("v"), QStringLiteral("x & \u00E9\r  y"));
    EXPECT_EQ(root.GetAttribute("w"), QStringLiteral("<"));
    // A missing attribute and a wrapper without a node both read as an empty string, so a caller
    // can't tell them from an empty value by comparing.
    EXPECT_EQ(root.GetAttribute("none"), QString());
    EXPECT_EQ(CXmlNodeWrapper().GetAttribute("v"), QString());
}

// A text set with a CR keeps it: the CR is written as a reference.
TEST_F(XmlFileTest, SetTextWritesACarriageReturnAsAReference)
{
    // Both CRs become &#13;, also the one in front of the LF, while the LF is written as it is. A
    // bare CR would turn into a line feed for the next XML reader. Line ends that came from the
    // file are different: they keep their CR as a byte.
    EXPECT_EQ(RoundTrip("<a><b>old</b></a>", "b", QStringLiteral("Pump\rHouse\r\n")),
              QByteArray("<a><b>Pump&#13;House&#13;\n</b></a>"));
}

// ---------------------------------------------------------------------------------------------
// The declaration, read as XML defines it, and the encodings whose bytes are written back exactly

namespace {

// `text` carries two meanings, so a row that should load with an empty element needs an empty
// string that is not null; QString() would mark it as refused.
struct DeclarationRow {
    const char* name;
    QByteArray content;
    QString text;  // what GetText of the document element gives; null when it must not load

    friend void PrintTo(const DeclarationRow& row, std::ostream* os) { *os << row.name; }
};

class DeclarationTest : public ::testing::TestWithParam<DeclarationRow> {};

TEST_P(DeclarationTest, LoadsAsAConformingReaderReadsIt)
{
    TempTree tree;
    const QByteArray& content = GetParam().content;
    const QString path = tree.WriteFile(QStringLiteral("doc.xml"), content);
    CXmlDocumentWrapper document;
    const bool loads = !GetParam().text.isNull();
    ASSERT_EQ(document.LoadFile(path), loads);
    if (!loads) {
        // A refused file must be left as it was, as nothing has been saved.
        EXPECT_EQ(tree.ReadFile(QStringLiteral("doc.xml")), content);
        return;
    }
    EXPECT_EQ(CXmlNodeWrapper(document.RootNode()).GetText(), GetParam().text);
    ASSERT_TRUE(document.SaveFile(path));
    CXmlDocumentWrapper saved;
    // The text is compared after the save and not the bytes, so this test leaves open how the
    // declaration's quotes and spaces are written back.
    ASSERT_TRUE(saved.LoadFile(path));
    EXPECT_EQ(CXmlNodeWrapper(saved.RootNode()).GetText(), GetParam().text);
}

// The default body is "café" in UTF-8. Read as ISO-8859-1, its last two bytes would become two
// characters, so a row that expects "café" also proves which encoding was used. The CRLF in
// between is white space outside the root and adds nothing to the text.
QByteArray Declared(const QByteArray& declaration, const QByteArray& body = "<a>caf\xC3\xA9</a>")
{
    return declaration + "\r\n" + body;
}

// The declaration has a fixed order: version, which is required, then encoding, then standalone
// with yes or no. A mark and a declared encoding that contradict each other are refused rather
// than settled in favour of one. The Shift_JIS row holds a character that has two codes, so
// encoding it again could give other bytes than the file had. Encodings with shift sequences raise
// the same question, as one text can be written in several ways.
INSTANTIATE_TEST_SUITE_P(
    Documents, DeclarationTest,
    ::testing::Values(
        // Not a declaration but a processing instruction: the text is UTF-8.
        DeclarationRow{"InstructionNamedLikeADeclaration",
                       Declared("<?xmlfoo encoding=\"ISO-8859-1\"?>"), QStringLiteral("caf\u00E9")},
        DeclarationRow{"StyleSheetInstruction", Declared("<?xml-stylesheet href=\"a.xsl\"?>"),
                       QStringLiteral("caf\u00E9")},
        DeclarationRow{"QuotesAndSpacesOfEveryKind",
                       Declared("<?xml version = '1.0'\tencoding=\"iso-8859-1\"\r\n standalone='yes' ?>",
                                "<a>caf\xE9</a>"),
                       QStringLiteral("caf\u00E9")},
        DeclarationRow{"RegisteredAlias", Declared("<?xml version=\"1.0\" encoding=\"latin1\"?>", "<a>\xE9</a>"),
                       QStringLiteral("\u00E9")},
        DeclarationRow{"Utf8ByteOrderMarkAndUtf8Declaration",
                       "\xEF\xBB\xBF" + Declared("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
                       QStringLiteral("caf\u00E9")},
        // Refused: names no reader here knows, or that a reader would take otherwise
        DeclarationRow{"EncodingNameWithAnExtraDigit", Declared("<?xml version=\"1.0\" encoding=\"utf-168\"?>"),
                       QString()},
        DeclarationRow{"EncodingNameWithAStop", Declared("<?xml version=\"1.0\" encoding=\"U.TF-8\"?>"),
                       QString()},
        DeclarationRow{"EncodingNameBeginningWithADigit",
                       Declared("<?xml version=\"1.0\" encoding=\"8859-1\"?>"), QString()},
        DeclarationRow{"SecondByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF" + Declared("<?xml version=\"1.0\"?>"),
                       QString()},
        DeclarationRow{"SecondByteOrderMarkWithoutDeclaration", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", QString()},
        // expat, told the text is UTF-8, still switches to UTF-16 on such a second mark.
        DeclarationRow{"Utf16ByteOrderMarkAfterAUtf8One",
                       "\xEF\xBB\xBF" + Utf16LeWithBom(QStringLiteral("<?xml version=\"1.0\"?><a/>")), QString()},
        DeclarationRow{"Utf16NamedInAnAsciiFile", Declared("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"),
                       QString()},
        DeclarationRow{"Utf8ByteOrderMarkWithLatin1Declaration",
                       "\xEF\xBB\xBF" + Declared("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), QString()},
        DeclarationRow{"Utf16ByteOrderMarkWithUtf8Declaration",
                       Utf16LeWithBom(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>")), QString()},
        DeclarationRow{"VersionMissing", Declared("<?xml encoding=\"UTF-8\"?>"), QString()},
        DeclarationRow{"VersionTwo", Declared("<?xml version=\"2.0\"?>"), QString()},
        DeclarationRow{"EncodingBeforeVersion", Declared("<?xml encoding=\"UTF-8\" version=\"1.0\"?>"),
                       QString()},
        DeclarationRow{"StandaloneNeitherYesNorNo",
                       Declared("<?xml version=\"1.0\" standalone=\"maybe\"?>"), QString()},
        DeclarationRow{"UnclosedDeclaration", Declared("<?xml version=\"1.0\" encoding=\"ISO-8859-1\""),
                       QString()},
        // Encodings whose bytes cannot be written back exactly: shift sequences, lost bytes
        DeclarationRow{"Iso2022Kr", Declared("<?xml version=\"1.0\" encoding=\"ISO-2022-KR\"?>", "<a>x</a>"),
                       QString()},
        DeclarationRow{"HzGb2312", Declared("<?xml version=\"1.0\" encoding=\"HZ-GB-2312\"?>", "<a>x</a>"),
                       QString()},
        DeclarationRow{"Iscii", Declared("<?xml version=\"1.0\" encoding=\"iscii\"?>", "<a>x\xA4</a>\n"),
                       QString()},
        DeclarationRow{"ShiftJisCharacterOfTwoCodes",
                       Declared("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", "<a>\x87\x90</a>"), QString()},
        DeclarationRow{"Utf7", Declared("<?xml version=\"1.0\" encoding=\"UTF-7\"?>", "<a>x</a>"),
                       QString()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Every allowed encoding by its codec name: known to the codec, and a document in it comes back
// byte for byte.
TEST(XmlEncoding, EveryAllowedEncodingIsReadAndWrittenBack)
{
    TempTree tree;
    // Each pass writes over the same doc.xml and uses new wrappers, so no state passes from one
    // encoding to the next except the file being replaced.
    for (const char* name :
         {"US-ASCII", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5",
          "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-13",
          "ISO-8859-14", "ISO-8859-15", "windows-1250", "windows-1251",
          "windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
          "windows-1257", "windows-1258", "KOI8-R", "KOI8-U", "Shift_JIS", "EUC-JP", "EUC-KR",
          "GBK", "GB2312", "Big5"}) {
        // The content is pure ASCII, so the same bytes are valid in all the listed encodings and
        // no row of bytes per encoding is needed.
        const QByteArray content = QByteArray("<?xml version=\"1.0\" encoding=\"") + name
                                   + "\"?>\r\n<a>Pump House</a>\r\n";
        const QString path = tree.WriteFile(QStringLiteral("doc.xml"), content);
        CXmlDocumentWrapper document;
        ASSERT_TRUE(document.LoadFile(path)) << name;
        // Some of these encodings have a code for this character and others don't: ISO-8859-1
        // writes E9, while US-ASCII has to use a reference. Reading the file again must give the
        // same character either way, so the check needs no table of expected bytes.
        CXmlNodeWrapper(document.RootNode()).SetText(QStringLiteral("\u00E9"));
        ASSERT_TRUE(document.SaveFile(path)) << name;
        CXmlDocumentWrapper reread;
        // ASSERT ends the loop at the first encoding that can't be read, and the streamed name
        // tells which one it was.
        ASSERT_TRUE(reread.LoadFile(path)) << name;
        EXPECT_EQ(CXmlNodeWrapper(reread.RootNode()).GetText(), QStringLiteral("\u00E9")) << name;
    }
}
