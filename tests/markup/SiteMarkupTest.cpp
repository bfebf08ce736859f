// Site markup preparation: the new site GUID, the markup stored on this computer, and the
// walk over every packaged site with its progress and its pack-log lines.
#include "MarkupFixture.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>

namespace {

// Accepts 36 characters, lower-case hex digits grouped 8-4-4-4-12 with hyphens; an upper-case
// letter, or the braces QUuid::toString() adds by default, makes the match fail.
const QRegularExpression kLowerCaseGuid(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// The two Uid elements differ in text and in depth, so a test can tell which old GUID was used for
// the lookup and whether a nested element is rewritten as well.
const QByteArray kTwoUids = "<?xml version=\"1.0\"?>\n"
                            "<Qarn:CubeMapMeta>\n"
                            "  <Qarn:Uid>AAAA-FIRST</Qarn:Uid>\n"
                            "  <Qarn:Scan><Qarn:Uid>BBBB-SECOND</Qarn:Uid></Qarn:Scan>\n"
                            "</Qarn:CubeMapMeta>\n";

const QByteArray kViewerPage = "<script>\r\n"
                               "    MV_Control.LoadMarks(markupFilename, false);\r\n"
                               "</script>\r\n";

// The pages are compared byte for byte. The switched line is indented by twelve spaces instead of
// four and has no semicolon, so the whole line is replaced, not just the word false, while the
// CRLF line ends stay.
const QByteArray kViewerPageSwitched = "<script>\r\n"
                                       "            MV_Control.LoadMarks(markupFilename, true)\r\n"
                                       "</script>\r\n";

class SiteMarkupTest : public MarkupTest {
protected:
    // Reads the metadata from disk at the time of the call and gives one text per Uid element at
    // any depth, so comparing lists checks the number of elements as well as their texts.
    QStringList UidsOf(const QString& site) const
    {
        return TextsOf(JoinPath(site, QStringLiteral("CubeMapMeta.xml")), "//Qarn:Uid");
    }
};

// Both old GUIDs have a stored markup, so the text that ends up in the site names the GUID that
// was looked up: "store-of-second" means BBBB-SECOND, the last in document order. Had neither been
// used, "from-the-site" would remain.
TEST_F(SiteMarkupTest, EveryUidGetsOneNewLowerCaseGuidAndTheLastOldTextFindsTheStore)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml"), kTwoUids);
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "from-the-site"));
    WriteStoredMarkup(QStringLiteral("AAAA-FIRST"), MarkupXml("", "store-of-first"));
    WriteStoredMarkup(QStringLiteral("BBBB-SECOND"), MarkupXml("", "store-of-second"));

    QString newGuid;
    ASSERT_TRUE(run.PrepareSiteMarkup(site, newGuid));
    EXPECT_TRUE(kLowerCaseGuid.match(newGuid).hasMatch()) << newGuid.toStdString();
    // Both elements must carry the same value, and it must be the one handed back through newGuid.
    EXPECT_EQ(UidsOf(site), (QStringList{newGuid, newGuid}));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")),
              MarkupXml("", "store-of-second"));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// A GUID with nothing stored under it is a normal case: the call succeeds and logs nothing, and
// the site still gets its new GUID while its markup stays byte for byte.
TEST_F(SiteMarkupTest, SiteWithoutStoredMarkupKeepsItsOwnMarkup)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("OLD-GUID"));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "from-the-site"));

    QString newGuid;
    ASSERT_TRUE(run.PrepareSiteMarkup(site, newGuid));
    EXPECT_EQ(UidsOf(site), QStringList{newGuid});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")),
              MarkupXml("", "from-the-site"));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

TEST_F(SiteMarkupTest, StoredMarkupIsBroughtIntoASiteThatHadNone)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    WriteStoredMarkup(QStringLiteral("g1"), MarkupXml("", "stored"));
    QString newGuid;
    ASSERT_TRUE(run.PrepareSiteMarkup(site, newGuid));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), MarkupXml("", "stored"));
}

TEST_F(SiteMarkupTest, StoredMarkupReplacesALinkedMarkupWithoutWritingThroughIt)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    const QString sourceMarkup =
        tree.WriteFile(QStringLiteral("Source/Unit1/markup.xml"), MarkupXml("", "source"));
    // The packaged markup is a link to the source's file here, so opening it for writing would
    // change the source. The copy has to remove the link first and then create a file of its own.
    ASSERT_TRUE(QFile::link(sourceMarkup, site + QStringLiteral("/markup.xml")));
    WriteStoredMarkup(QStringLiteral("g1"), MarkupXml("", "stored"));
    QString newGuid;
    ASSERT_TRUE(run.PrepareSiteMarkup(site, newGuid));
    // This is the check that catches writing through the link: in that case the packaged path
    // would also read "stored", and the next expectation alone would pass.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Source/Unit1/markup.xml")), MarkupXml("", "source"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), MarkupXml("", "stored"));
}

// Both sites start from the same old GUID, so a new GUID derived from the old one would come out
// equal for the two and fail here.
TEST_F(SiteMarkupTest, EachSiteAndEachRunGetsAnotherGuid)
{
    const QString site1 = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("same"));
    const QString site2 = AddPackagedSite(QStringLiteral("Unit2"), QStringLiteral("same"));
    QString guid1, guid2, guid3;
    ASSERT_TRUE(run.PrepareSiteMarkup(site1, guid1));
    ASSERT_TRUE(run.PrepareSiteMarkup(site2, guid2));
    // Unit1's metadata holds guid1 by now, so this call replaces a GUID that an earlier run made.
    ASSERT_TRUE(run.PrepareSiteMarkup(site1, guid3));
    EXPECT_NE(guid1, guid2);
    EXPECT_NE(guid1, guid3);
}

// One failure of PrepareSiteMarkup per row: what is set up, and the line it leaves.
struct PrepareFailureCase {
    // Becomes the last part of the gtest name, so it must be unique among the rows and made of
    // letters, digits and underscores.
    const char* name;
    // Sets the site Package/Unit1 up to fail; returns the expected pack-log line.
    std::function<QString(TempTree&, const QString& site)> arrange;
    // The expected counts are given apart from the text because the first word of a line does not
    // decide which counter goes up.
    int errors;
    int warnings;
};

class PrepareFailureTest : public SiteMarkupTest,
                           public ::testing::WithParamInterface<PrepareFailureCase> {};

// The site's markup is written before the row's arrange step, so after the failure it can be
// checked that it was neither replaced nor edited.
TEST_P(PrepareFailureTest, LeavesOneLineAndSkipsTheRestOfTheSite)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "from-the-site"));
    // Must come after the site is set up, since the rows delete or overwrite files in it.
    const QString expectedLine = GetParam().arrange(tree, site);

    QString newGuid;
    EXPECT_FALSE(run.PrepareSiteMarkup(site, newGuid));
    // Comparing the whole list demands exactly one line: a second message from a later step would
    // fail the row too.
    EXPECT_EQ(run.m_log.Lines(), QStringList{expectedLine});
    EXPECT_EQ(run.m_log.ErrorCount(), GetParam().errors);
    EXPECT_EQ(run.m_log.WarningCount(), GetParam().warnings);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")),
              MarkupXml("", "from-the-site"));
}

// The result is compared as text inside pack-log lines, so it has to be spelled exactly as the run
// spells the path.
QString MetaPath(const QString& site)
{
    return JoinPath(site, QStringLiteral("CubeMapMeta.xml"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrepareFailureTest,
    ::testing::Values(
        // The text begins with "Error:", yet it counts as a warning.
        PrepareFailureCase{"NoMetadataIsAnErrorTextCountedAsWarning",
                           [](TempTree& tree, const QString& site) {
                               QFile::remove(tree.Path(QStringLiteral("Package/Unit1/CubeMapMeta.xml")));
                               return QStringLiteral("Error: failed to open ") + MetaPath(site);
                           },
                           0, 1},
        PrepareFailureCase{"IllFormedMetadata",
                           [](TempTree& tree, const QString& site) {
                               // The closing tag of the root is missing. The Uid itself is
                               // complete, so finding it by a plain text search would not be
                               // enough to pass as valid metadata.
                               tree.WriteFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml"),
                                              "<Qarn:CubeMapMeta><Qarn:Uid>g1</Qarn:Uid>");
                               return QStringLiteral("Warning: failed to open ") + MetaPath(site);
                           },
                           0, 1},
        PrepareFailureCase{"MetadataIsAFolder",
                           [](TempTree& tree, const QString& site) {
                               // A folder takes the file's name, so the path exists but cannot be
                               // read as a file. The line then starts with "Warning:", whereas a
                               // path that is absent gives "Error:".
                               QFile::remove(tree.Path(QStringLiteral("Package/Unit1/CubeMapMeta.xml")));
                               tree.MakeFolder(QStringLiteral("Package/Unit1/CubeMapMeta.xml"));
                               return QStringLiteral("Warning: failed to open ") + MetaPath(site);
                           },
                           0, 1},
        PrepareFailureCase{"NoUidElement",
                           [](TempTree& tree, const QString& site) {
                               // The document is well formed, but its Uid lacks the Qarn prefix
                               // and so does not count as the site's GUID, although it holds g1.
                               tree.WriteFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml"),
                                              "<Qarn:CubeMapMeta><Uid>g1</Uid></Qarn:CubeMapMeta>");
                               return QStringLiteral("Warning: failed to extract the GUID in ")
                                      + MetaPath(site);
                           },
                           0, 1},
        PrepareFailureCase{"StoredMarkupCannotBeCopied",
                           [](TempTree& tree, const QString& site) {
                               // A folder sits where the stored markup of GUID g1 is looked up, so
                               // something is found there but copying it fails. A store that is
                               // simply absent would pass silently instead.
                               tree.MakeFolder(QStringLiteral("appdata/Vantora/g1.xml"));
                               return QStringLiteral("Warning: failed to copy ")
                                      + tree.Path(QStringLiteral("appdata/Vantora/g1.xml"))
                                      + QStringLiteral(" to ")
                                      + JoinPath(site, QStringLiteral("markup.xml"));
                           },
                           0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Saving the metadata comes before fetching the stored markup. A store for g1 exists, so the
// site's unchanged markup shows that the failed save ended the work, and not that there was
// nothing to fetch.
TEST_F(SiteMarkupTest, UnsavableMetadataIsAnErrorAndTheStoreIsNotFetched)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "from-the-site"));
    WriteStoredMarkup(QStringLiteral("g1"), MarkupXml("", "stored"));
    const QByteArray metadata = tree.ReadFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml"));
    // The file is replaced through a new file beside it: the folder must refuse that.
    ScopedUnchangeable locked(site);
    // Where the folder cannot be made to refuse changes, the save would succeed and the
    // expectations below would mean nothing, so the test is skipped.
    SKIP_UNLESS_ACTIVE(locked);

    QString newGuid;
    EXPECT_FALSE(run.PrepareSiteMarkup(site, newGuid));
    // The path appears twice: first as the file the step was about, then as the file that could
    // not be written.
    EXPECT_TRUE(IsRefusedLine(run.m_log.Lines(), QStringLiteral("Error: failed to save ") + MetaPath(site)
                                                      + QStringLiteral(": cannot write ") + MetaPath(site)));
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml")), metadata);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")),
              MarkupXml("", "from-the-site"));
}

// ---------------------------------------------------------------------------------------------
// AnalyzeVantoras

class AnalyzeVantorasTest : public SiteMarkupTest {};

// The bar starts at 100 and moves 50 after each of the three sites, giving 150, 200 and 250. A
// failed site must still take its step, or the bar would end short, and the walk as a whole still
// returns true.
TEST_F(AnalyzeVantorasTest, BarAdvancesFiftyPerSiteAlsoWhenEverySiteFails)
{
    for (const char* name : {"Unit1", "Unit2", "Unit3"}) {
        const QString site = AddPackagedSite(QString::fromLatin1(name));
        QFile::remove(MetaPath(site));
    }
    host.position = 100;
    EXPECT_TRUE(run.AnalyzeVantoras());
    EXPECT_EQ(host.positions, (QList<int>{150, 200, 250}));
    EXPECT_EQ(run.m_log.WarningCount(), 3);
}

TEST_F(AnalyzeVantorasTest, SiteWithMarkupGetsGuidLinksAndSwitchedPage)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    const QString linked = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    // The link exists in the stored markup and not in the site's own, so finding it rewritten
    // afterwards proves that the store was fetched before the links were handled.
    WriteStoredMarkup(QStringLiteral("g1"), MarkupXml(LinkXml("mv:Url", linked), "g1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "from-the-site"));
    tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), kViewerPage);

    EXPECT_TRUE(run.AnalyzeVantoras());
    const QStringList uids = UidsOf(site);
    // Stops the test here if the count is wrong, because uids[0] is read next.
    ASSERT_EQ(uids.size(), 1);
    EXPECT_TRUE(kLowerCaseGuid.match(uids[0]).hasMatch());
    const QString markup = JoinPath(site, QStringLiteral("markup.xml"));
    // The markup's GUID must equal the one in the site's metadata; the stored text carried the old
    // "g1", so it has to be rewritten after the fetch.
    EXPECT_EQ(TextsOf(markup, "//mv:GUID"), uids);
    EXPECT_EQ(TextsOf(markup, "//mv:Url"), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), kViewerPageSwitched);
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// With no markup in the site or in the store, the new GUID is the only change: the page keeps its
// false flag, and no empty markup file is created.
TEST_F(AnalyzeVantorasTest, SiteWithoutMarkupKeepsItsPageButGetsANewGuid)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), kViewerPage);
    EXPECT_TRUE(run.AnalyzeVantoras());
    EXPECT_NE(UidsOf(site), QStringList{QStringLiteral("g1")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), kViewerPage);
    EXPECT_FALSE(tree.Exists(QStringLiteral("Package/Unit1/markup.xml")));
}

TEST_F(AnalyzeVantorasTest, FailedSiteKeepsMarkupAndPageAndTheNextSiteGoesOn)
{
    const QString broken = AddPackagedSite(QStringLiteral("Unit1"));
    QFile::remove(MetaPath(broken));
    const QString linked = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    // Both sites get the same markup and page, so the missing metadata of Unit1 is what makes
    // their results differ.
    const QByteArray markup = MarkupXml(LinkXml("mv:Url", linked));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), markup);
    tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), kViewerPage);
    AddPackagedSite(QStringLiteral("Unit2"));
    tree.WriteFile(QStringLiteral("Package/Unit2/markup.xml"), markup);
    tree.WriteFile(QStringLiteral("Package/Unit2/MorvathXUI.xslt"), kViewerPage);

    EXPECT_TRUE(run.AnalyzeVantoras());
    // Equal bytes mean that the link to a.pdf was not rewritten either: a site whose preparation
    // fails gets none of the later steps.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), markup);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), kViewerPage);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit2/MorvathXUI.xslt")), kViewerPageSwitched);
    EXPECT_EQ(run.m_log.Lines(),
              QStringList{QStringLiteral("Error: failed to open ") + MetaPath(broken)});
}

// Here the metadata is fine and the failure comes later, when the markup is loaded. The page must
// not be switched to marks that cannot be read.
TEST_F(AnalyzeVantorasTest, UnloadableMarkupKeepsThePage)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), "not xml");
    tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), kViewerPage);
    EXPECT_TRUE(run.AnalyzeVantoras());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), kViewerPage);
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ")
                                        + JoinPath(site, QStringLiteral("markup.xml"))});
    // The same "failed to open" wording counts as an error for the markup but as a warning for
    // missing metadata.
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
}

} // namespace
