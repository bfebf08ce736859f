// The reader without a tree: it must read every text exactly as the tree does, and write back
// every byte it was not asked to change.
#include "support/XmlElementTexts.h"

#include "support/XmlDocument.h"

#include "common/TempTree.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

// Element content of every kind the tree reads text from, or skips.
const QByteArray kMarkup =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE mv:Markups [<!ENTITY lib \"library\">]>\r\n"
    "<mv:Markups xmlns:mv=\"urn:mv\">\r\n"
    "  <mv:GUID>old</mv:GUID>\r\n"
    "  <mv:Url a=\"x>y\" b='&quot;'>C:\\Docs\\A &amp; B.pdf</mv:Url>\r\n"
    "  <mv:Url>line\r\nbreak&#13;&#x41;&lt;<![CDATA[<raw&amp;>]]><!-- not > text --><?pi ?>&lib;</mv:Url>\r\n"
    "  <mv:Url><b>nested</b> and <mv:HREF>inner</mv:HREF> tail</mv:Url>\r\n"
    "  <mv:HREF/>\r\n"
    "  <mv:HREF  />\r\n"
    "  <mv:Url>\xE2\x82\xAC \xF0\x9F\x98\x80</mv:Url>\r\n"
    "</mv:Markups>\r\n";

// The nested b element of kMarkup is not listed, so its text counts only as part of the mv:Url
// around it. mv:GUID comes last here though it is first in the markup: results are grouped by
// name, and document order holds only within one name.
const QStringList kNames = {QStringLiteral("mv:Url"), QStringLiteral("mv:HREF"),
                            QStringLiteral("mv:GUID")};

class XmlElementTextsTest : public ::testing::Test {
protected:
    // Every call writes the same file name, so a later document replaces the earlier one and the
    // tests can read the result back as markup.xml.
    QString Write(const QByteArray& content)
    {
        return tree.WriteFile(QStringLiteral("markup.xml"), content);
    }

    TempTree tree;
};

// The tree's text of every element of those names, in document order.
QMap<QString, QStringList> TreeTexts(const QString& path, const QStringList& names)
{
    // The reference result comes from an XPath query for each name at any depth, so an element
    // nested in another named one is found too. A name without a match gets no key, just as in
    // Texts(), which lets the two maps be compared directly.
    CXmlDocumentWrapper document;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(document.LoadFile(path));
    QMap<QString, QStringList> texts;
    for (const QString& name : names) {
        for (const pugi::xml_node& node :
             CXmlNodeWrapper(document.RootNode()).SelectNodes(QStringLiteral("//") + name))
            texts[name] << CXmlNodeWrapper(node).GetText();
    }
    return texts;
}

QMap<QString, QStringList> Texts(const CXmlElementTexts& document, const QStringList& names)
{
    QMap<QString, QStringList> texts;
    for (const QString& name : names) {
        for (const std::size_t element : document.Named(name))
            texts[name] << document.Text(element);
    }
    return texts;
}

} // namespace

TEST_F(XmlElementTextsTest, ReadsTheTextsTheTreeReadsAndSavesAnUntouchedDocumentByteForByte)
{
    const QString path = Write(kMarkup);
    CXmlElementTexts markup;
    ASSERT_TRUE(markup.LoadFile(path, kNames));
    EXPECT_EQ(Texts(markup, kNames), TreeTexts(path, kNames));

    const std::vector<std::size_t> urls = markup.Named(QStringLiteral("mv:Url"));
    ASSERT_EQ(urls.size(), 4u);
    // The > inside the quoted attribute must not end the start tag, or y" would leak into this
    // text.
    EXPECT_EQ(markup.Text(urls[0]), QStringLiteral("C:\\Docs\\A & B.pdf"));
    // References are decoded and CDATA is taken literally, so its &amp; stays as it is. The
    // comment and the processing instruction add nothing, and &lib; stays unexpanded although the
    // DOCTYPE declares it.
    EXPECT_EQ(markup.Text(urls[1]), QStringLiteral("line\r\nbreak\rA<<raw&amp;>&lib;"));
    EXPECT_EQ(markup.Text(urls[2]), QStringLiteral("nested and inner tail"));
    EXPECT_EQ(markup.Text(urls[3]), QStringLiteral("\u20AC \U0001F600"));
    // Four mv:Url, three mv:HREF and one mv:GUID; the mv:HREF inside the third mv:Url counts as an
    // element of its own.
    EXPECT_EQ(markup.Count(), 8u);

    ASSERT_TRUE(markup.SaveFile(path));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), kMarkup);
}

TEST_F(XmlElementTextsTest, ReplacedTextsAreEscapedAndNothingElseChanges)
{
    const QString path = Write(kMarkup);
    CXmlElementTexts markup;
    ASSERT_TRUE(markup.LoadFile(path, kNames));
    // These indices are taken before the first SetText() and used through all of them, so
    // replacing one text must not renumber the elements.
    const std::vector<std::size_t> urls = markup.Named(QStringLiteral("mv:Url"));
    const std::vector<std::size_t> hrefs = markup.Named(QStringLiteral("mv:HREF"));
    markup.SetText(markup.Named(QStringLiteral("mv:GUID")).front(), QStringLiteral("new"));
    markup.SetText(urls[0], QStringLiteral("..\\SharedData\\A & <B>.pdf"));
    // The outer replacement wins over the inner one, in either order.
    markup.SetText(hrefs[0], QStringLiteral("lost"));
    // hrefs[0] lies inside urls[2], so its "lost" must not show up in the saved file.
    markup.SetText(urls[2], QStringLiteral("outer"));
    markup.SetText(hrefs[1], QStringLiteral("was empty"));
    markup.SetText(hrefs[2], QStringLiteral("\u00E9"));
    ASSERT_TRUE(markup.SaveFile(path));

    // Starting from the original bytes makes a change anywhere else fail the comparison. Each
    // pattern below occurs once in kMarkup, so replace() touches one place at a time.
    QByteArray expected = kMarkup;
    expected.replace("<mv:GUID>old</mv:GUID>", "<mv:GUID>new</mv:GUID>");
    expected.replace("C:\\Docs\\A &amp; B.pdf", "..\\SharedData\\A &amp; &lt;B&gt;.pdf");
    expected.replace("<b>nested</b> and <mv:HREF>inner</mv:HREF> tail", "outer");
    expected.replace("<mv:HREF/>", "<mv:HREF>was empty</mv:HREF>");
    // An empty-element tag has to be opened up to hold text: only the slash goes, the two spaces
    // before it stay, and an end tag is added.
    expected.replace("<mv:HREF  />", "<mv:HREF  >\xC3\xA9</mv:HREF>");
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), expected);
}

TEST_F(XmlElementTextsTest, OtherEncodingsAreWrittenBackInTheirOwnForm)
{
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray expected;
    };
    // The length is explicit because the text holds zero bytes, at which a plain C string would
    // end: 2 for the mark plus 16 for the eight characters of <a>o</a>. The expected form has one
    // character more, hence 20.
    const QByteArray utf16 = QByteArray("\xFF\xFE<\0a\0>\0o\0<\0/\0a\0>\0", 18);
    const Case cases[] = {
        {"latin-1, a character it lacks as a reference",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xFC&#26085;</a>"},
        {"UTF-16 with its byte-order mark", utf16,
         QByteArray("\xFF\xFE<\0a\0>\0\xFC\0\xE5\x65<\0/\0a\0>\0", 20)},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF<a>o</a>",
         "\xEF\xBB\xBF<a>\xC3\xBC\xE6\x97\xA5</a>"},
    };
    for (const Case& c : cases) {
        const QString path = Write(c.content);
        CXmlElementTexts document;
        ASSERT_TRUE(document.LoadFile(path, {QStringLiteral("a")})) << c.name;
        // The only a element has index 0. The first character exists in Latin-1 as the byte FC;
        // the second does not, so there it becomes &#26085;, which is 0x65E5 in decimal. The two
        // Unicode encodings store both directly.
        document.SetText(0, QStringLiteral("\u00FC\u65E5"));
        ASSERT_TRUE(document.SaveFile(path)) << c.name;
        EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")), c.expected) << c.name;
    }
}

TEST_F(XmlElementTextsTest, RefusesWhatTheTreeRefusesAndForgetsTheEarlierDocument)
{
    // One object serves all the loads: the first leaves it with eight elements, so a count of zero
    // after the first refusal shows that a failed load drops the earlier document.
    CXmlElementTexts document;
    ASSERT_TRUE(document.LoadFile(Write(kMarkup), kNames));
    // In turn: a missing end tag, an entity that no DOCTYPE declares (unlike &lib; in kMarkup), an
    // unknown encoding name and an empty file.
    for (const QByteArray& content :
         {QByteArray("<a><mv:Url>x</a>"), QByteArray("<a>&undeclared;</a>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"no-such\"?><a/>"), QByteArray()}) {
        const QString path = Write(content);
        // The tree is asked about the same file first, so the case also fails if the tree should
        // start to accept such content.
        EXPECT_FALSE(CXmlDocumentWrapper().LoadFile(path)) << content.constData();
        EXPECT_FALSE(document.LoadFile(path, kNames)) << content.constData();
        EXPECT_EQ(document.Count(), 0u);
    }
    EXPECT_FALSE(document.LoadFile(tree.Path(QStringLiteral("missing.xml")), kNames));
}

// A CR in a replaced text is written as a reference: written as such, it would read as a line
// feed. Both readers then read the CR, as they read a private-use character, as it is.
TEST_F(XmlElementTextsTest, ReplacedTextKeepsItsCarriageReturn)
{
    // The bytes around lib are U+F0001 and U+F0002, two private-use characters. Element c is never
    // replaced, so they must come through both reading and saving unchanged.
    const QString path = Write("<a><b>old</b><c>\xF3\xB0\x80\x81lib\xF3\xB0\x80\x82</c></a>");
    CXmlElementTexts document;
    ASSERT_TRUE(document.LoadFile(path, {QStringLiteral("b"), QStringLiteral("c")}));
    document.SetText(0, QStringLiteral("Pump\rHouse\r\n"));
    ASSERT_TRUE(document.SaveFile(path));
    // Each CR becomes &#13;, also the one before the line feed, while the line feed itself is
    // written as a plain byte.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("markup.xml")),
              QByteArray("<a><b>Pump&#13;House&#13;\n</b><c>\xF3\xB0\x80\x81lib\xF3\xB0\x80\x82</c></a>"));

    const QMap<QString, QStringList> expected = {
        {QStringLiteral("b"), {QStringLiteral("Pump\rHouse\r\n")}},
        {QStringLiteral("c"), {QString::fromUtf8("\xF3\xB0\x80\x81lib\xF3\xB0\x80\x82")}}};
    // Loading the saved file again makes Text() answer from the written bytes rather than from the
    // string given to SetText().
    ASSERT_TRUE(document.LoadFile(path, {QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(Texts(document, {QStringLiteral("b"), QStringLiteral("c")}), expected);
    EXPECT_EQ(TreeTexts(path, {QStringLiteral("b"), QStringLiteral("c")}), expected);
}
