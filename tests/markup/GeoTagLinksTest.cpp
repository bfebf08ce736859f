// Geotag links of a Global package: which Link elements are rewritten, where ".." starts, and
// how the step shares the run's record of copied files with the site markups.
#include "MarkupFixture.h"

#include "support/Messages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Each test puts a GeoTags.xml into the package folder, calls run.RewriteGeoTagLinks() and judges
// it by the links left in the file, the copies in SharedData, the pairs recorded in m_arrFilePairs
// and the log lines.
class GeoTagLinksTest : public MarkupTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the Global settings below are the last ones made on
        // the run.
        MarkupTest::SetUp();
        run.m_bGlobal = true;
        // A Global package folder: <location>/Package/<source folder name>.
        run.m_strPackageFolder = tree.MakeFolder(QStringLiteral("Out/Package/Plant"));
        run.m_strSharedDataFolder = tree.MakeFolder(QStringLiteral("Out/Package/Plant/SharedData"));
        // Only the path is set here. No file is created, which lets a test start without a
        // GeoTags.xml.
        geoTagsPath = JoinPath(run.m_strPackageFolder, QStringLiteral("GeoTags.xml"));
    }

    // The body goes in as raw XML directly under the root, so a caller can also build nested or
    // incomplete geotags.
    void WriteGeoTags(const QByteArray& body)
    {
        tree.WriteFile(QStringLiteral("Out/Package/Plant/GeoTags.xml"),
                       "<?xml version=\"1.0\"?>\n<GeoTags>\n" + body + "</GeoTags>\n");
    }

    // The link is inserted without escaping, so it must not hold characters such as & or <, which
    // would make the XML malformed.
    static QByteArray GeoTag(const QString& link)
    {
        return "  <GeoTag><Name>t</Name><Link>" + link.toUtf8() + "</Link></GeoTag>\n";
    }

    // The search takes Link elements at any depth, so the tests also see the ones that have to
    // stay as written.
    QStringList Links() const { return TextsOf(geoTagsPath, "//Link"); }

    QString geoTagsPath;
};

TEST_F(GeoTagLinksTest, NoGeoTagsFileIsNothingToDo)
{
    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
    EXPECT_FALSE(tree.Exists(QStringLiteral("Out/Package/Plant/GeoTags.xml")));
}

TEST_F(GeoTagLinksTest, NameInOtherLetterCaseIsNotTheGeoTagsFile)
{
    // The linked file exists, so an empty m_arrFilePairs below means that the document was not
    // processed, not that its link failed to resolve.
    const QString linked = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    const QByteArray content = "<GeoTags>" + GeoTag(linked) + "</GeoTags>";
    tree.WriteFile(QStringLiteral("Out/Package/Plant/geotags.xml"), content);
    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/geotags.xml")), content);
    EXPECT_TRUE(run.m_arrFilePairs.empty());
}

TEST_F(GeoTagLinksTest, DotDotClimbsFromOneLevelBelowThePackageFolder)
{
    // Both candidates exist with different contents, so the copied bytes tell which base was used.
    // Counted from one level below Plant, "..\Docs\a.pdf" gives Plant/Docs/a.pdf; counted from
    // Plant itself it would give Package/Docs/a.pdf.
    tree.WriteFile(QStringLiteral("Out/Package/Plant/Docs/a.pdf"), "package copy");
    tree.WriteFile(QStringLiteral("Out/Package/Docs/a.pdf"), "one level too high");
    WriteGeoTags(GeoTag(QStringLiteral("..\\Docs\\a.pdf")));

    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(Links(), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SharedData/a.pdf")),
              QByteArray("package copy"));
    ASSERT_EQ(run.m_arrFilePairs.size(), 1u);
    // The recorded source is the resolved path, with no ".." left in it.
    EXPECT_EQ(run.m_arrFilePairs[0].strSourcePath,
              tree.Path(QStringLiteral("Out/Package/Plant/Docs/a.pdf")));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The Global copy writes only the files the run opens; the others the package takes stay in
// the source, and a geotag that links one of them gets the source's file. A file the package
// leaves out is not found there, as before.
TEST_F(GeoTagLinksTest, LinksIntoThePackageReachTheFilesItTakesFromTheSource)
{
    run.m_strSourceFolder = tree.MakeFolder(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("Plant/Docs/a.pdf"), "from the source");
    tree.WriteFile(QStringLiteral("Plant/Unit1/images/thumb.txt"), "left out");
    tree.WriteFile(QStringLiteral("Plant/GeoTags.xml"),
                   "<GeoTags>" + GeoTag(QStringLiteral("..\\Docs\\a.pdf"))
                       + GeoTag(QStringLiteral("..\\Unit1\\images\\thumb.txt")) + "</GeoTags>");
    // The copy has to run before the links are rewritten: it brings GeoTags.xml into the package.
    // The check after it confirms that a.pdf was not copied along, otherwise the link would
    // resolve inside the package and the source would go untested.
    ASSERT_TRUE(run.CopySiteData(run.m_strSourceFolder, run.m_strPackageFolder, false));
    ASSERT_FALSE(tree.Exists(QStringLiteral("Out/Package/Plant/Docs/a.pdf")));

    EXPECT_TRUE(run.RewriteGeoTagLinks());

    EXPECT_EQ(Links(), (QStringList{SharedLink("a.pdf"), QStringLiteral("..\\Unit1\\images\\thumb.txt")}));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SharedData/a.pdf")),
              QByteArray("from the source"));
    // The error names the place in the package where the link points, not the one in the source,
    // and the step still returns true.
    EXPECT_EQ(run.m_log.Lines(),
              QStringList{LoadResourceString(IDS_ERR_FIND_LINKED_FILE)
                          + tree.Path(QStringLiteral("Out/Package/Plant/Unit1/images/thumb.txt"))});
}

TEST_F(GeoTagLinksTest, OnlyTheRootsGeoTagsAndTheirFirstLinkAreRewritten)
{
    const QString a = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    const QString b = tree.WriteFile(QStringLiteral("Docs/b.pdf"), "b");
    const QString c = tree.WriteFile(QStringLiteral("Docs/c.pdf"), "c");
    // Three cases in one document: a second Link in the same GeoTag, a GeoTag nested in a Group,
    // and a GeoTag without a Link. The files b and c exist, so their links stay because of where
    // they stand, not because the files are missing.
    WriteGeoTags("  <GeoTag><Link>" + a.toUtf8() + "</Link><Link>" + b.toUtf8() + "</Link></GeoTag>\n"
                 "  <Group><GeoTag><Link>" + c.toUtf8() + "</Link></GeoTag></Group>\n"
                 "  <GeoTag><Name>no link</Name></GeoTag>\n");

    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(Links(), (QStringList{SharedLink("a.pdf"), b, c}));
    // One pair for three existing files: the skipped links cause no copy either.
    EXPECT_EQ(run.m_arrFilePairs.size(), 1u);
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

TEST_F(GeoTagLinksTest, FileLinkedByAMarkupIsNotCopiedAgain)
{
    const QString linked = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "first");
    const QString site = tree.WriteSite(QStringLiteral("Out/Package/Plant/Unit1"), "g1");
    const QString markup = tree.WriteFile(QStringLiteral("Out/Package/Plant/Unit1/markup.xml"),
                                          MarkupXml(LinkXml("mv:Url", linked)));
    // The markup goes first, so a.pdf is already copied and recorded when the geotags are handled.
    // The source is changed afterwards so that a second copy would show up as "changed".
    ASSERT_TRUE(run.RewriteMarkupLinks(markup, QString()));
    tree.WriteFile(QStringLiteral("Docs/a.pdf"), "changed");
    WriteGeoTags(GeoTag(linked));

    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(Links(), QStringList{SharedLink("a.pdf")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SharedData/a.pdf")),
              QByteArray("first"));
    EXPECT_EQ(run.m_arrFilePairs.size(), 1u);
    (void)site;
}

TEST_F(GeoTagLinksTest, OtherFileOfTheSameNameReplacesTheMarkupsCopy)
{
    const QString first = tree.WriteFile(QStringLiteral("A/photo.jpg"), "markup's");
    const QString second = tree.WriteFile(QStringLiteral("B/photo.jpg"), "geotag's");
    QString storedName;
    // This puts A/photo.jpg into the shared folder before the geotag links B/photo.jpg. The record
    // is matched by source, not by file name alone: the second file is copied too, and it takes
    // the same stored name instead of a new one.
    ASSERT_TRUE(run.CopyLinkedFile(first, storedName));
    WriteGeoTags(GeoTag(second));

    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(Links(), QStringList{SharedLink("photo.jpg")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SharedData/photo.jpg")),
              QByteArray("geotag's"));
}

TEST_F(GeoTagLinksTest, WebAddressesAndMissingFilesKeepTheirLinks)
{
    const QString missing = tree.Path(QStringLiteral("Docs/missing.pdf"));
    WriteGeoTags(GeoTag(QStringLiteral("http://example/x")) + GeoTag(missing));
    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_EQ(Links(), (QStringList{QStringLiteral("http://example/x"), missing}));
    // One line for two links: the web address is left alone silently, and only the missing file is
    // reported. Neither makes the step fail.
    EXPECT_EQ(run.m_log.Lines(),
              QStringList{QStringLiteral("Error: failed to find the linked file: ") + missing});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
}

TEST_F(GeoTagLinksTest, DocumentIsSavedEvenWhenNothingChanged)
{
    WriteGeoTags("  <GeoTag><Name>no link</Name></GeoTag>\n");
    // A time far in the past makes any save visible at once, however coarse the file system's time
    // stamps are.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        // Setting the time needs an open file. The block closes it again before the step rewrites
        // the document.
        QFile file(geoTagsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(run.RewriteGeoTagLinks());
    EXPECT_GT(QFileInfo(geoTagsPath).lastModified(), old);
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

TEST_F(GeoTagLinksTest, UnloadableGeoTagsIsAnErrorAndStaysUnchanged)
{
    // Neither element is closed, so the parser rejects the document. Unlike a missing GeoTags.xml,
    // this makes the step return false.
    tree.WriteFile(QStringLiteral("Out/Package/Plant/GeoTags.xml"), "<GeoTags><GeoTag>");
    EXPECT_FALSE(run.RewriteGeoTagLinks());
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ") + geoTagsPath});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/GeoTags.xml")),
              QByteArray("<GeoTags><GeoTag>"));
}

TEST_F(GeoTagLinksTest, UnsavableGeoTagsIsAnError)
{
    // A web address needs no copy into SharedData, so the locked folder can only make the save
    // fail.
    WriteGeoTags(GeoTag(QStringLiteral("http://example/x")));
    // The file is replaced through a new file beside it: the folder must refuse that.
    ScopedUnchangeable locked(run.m_strPackageFolder);
    SKIP_UNLESS_ACTIVE(locked);
    EXPECT_FALSE(run.RewriteGeoTagLinks());
    // The line joins two messages, the step's own "failed to save" and the cause "cannot write",
    // each with the path.
    EXPECT_TRUE(IsRefusedLine(run.m_log.Lines(), QStringLiteral("Error: failed to save ") + geoTagsPath
                                                      + QStringLiteral(": cannot write ") + geoTagsPath));
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
}

} // namespace
