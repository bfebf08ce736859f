// Careless or hostile input meets the Global steps: a registration cut short by a crash, a
// source that cannot take one, a full disk, site map pages in 8-bit encodings, pages that are
// no regular files and site map links that lead out of the package.
#include "global/ScanWorldLocations.h"
#include "global/SitesInfo.h"

#include "pack/FerroloDlg.h"
#include "common/Fifo.h"
#include "common/FileSizeLimit.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "common/TreeSnapshot.h"
#include "common/Unchangeable.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"

#include <QDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

// The values here feed kRegistration below: scanName S becomes its name, and the centre point 1,
// 2, 3 becomes translation "1.000, 2.000, 3.000". Change one constant and the other has to follow.
const QByteArray kSiteDocument = "<?xml version=\"1.0\"?>\n"
                                 "<Qarn:CubeMapMeta>\n"
                                 "  <Qarn:Uid>guid-1</Qarn:Uid>\n"
                                 "  <Qarn:ScanMeta><Qarn:scanName>S</Qarn:scanName></Qarn:ScanMeta>\n"
                                 "  <Qarn:CoordinateSystem><Qarn:centerPointX>1</Qarn:centerPointX>"
                                 "<Qarn:centerPointY>2</Qarn:centerPointY>"
                                 "<Qarn:centerPointZ>3</Qarn:centerPointZ></Qarn:CoordinateSystem>\n"
                                 "</Qarn:CubeMapMeta>\n";

// Tests compare the written registration with this byte for byte, so the CRLF line ends, the space
// before the equals sign of rotation_angle and the number of decimals all count. The site document
// names no rotation, and the entry then carries the axis (0, 0, -1) with an angle of 0.
const QByteArray kRegistration =
    "<?xml version=\"1.0\"?>\r\n<Registration>\r\n"
    "  <ScanWorld name=\"S\" dir=\"Unit1\" translation=\"1.000, 2.000, 3.000\" tran_unit=\"m\" "
    "rotation_axis=\"(0.0000, 0.0000, -1.0000)\" rotation_angle =\"0.000\" "
    "rotation_angle_unit=\"deg\"/>\r\n"
    "</Registration>\r\n";

// Takes the snapshot by value, so the caller's copy stays whole. It lets a test compare two states
// of a tree apart from the one file that is expected to differ.
TreeSnapshot Without(TreeSnapshot snapshot, const QString& name)
{
    snapshot.remove(name);
    return snapshot;
}

class ScanWorldSafetyTest : public ::testing::Test {
protected:
    // The source folder gets one site, Unit1, and no registration. The package folder is merely
    // named here, not created; a test that needs something in it writes the file itself.
    ScanWorldSafetyTest() : run(host)
    {
        run.m_strSourceFolder = tree.MakeFolder(QStringLiteral("Plant"));
        run.m_strPackageFolder = tree.Path(QStringLiteral("Out/Package/Plant"));
        tree.WriteFile(QStringLiteral("Plant/Unit1/Vantora.xml"), "<Vantora/>");
        tree.WriteFile(QStringLiteral("Plant/Unit1/CubeMapMeta.xml"), kSiteDocument);
        locationPath = tree.Path(QStringLiteral("Plant/SWLocation.xml"));
    }

    // The order of these members matters: run is built with a reference to host, so host has to be
    // constructed before it and destroyed after it, and the tree outlives both.
    TempTree tree;
    ScriptedHost host;
    CFerroloDlg run;
    QString locationPath;
};

// ---------------------------------------------------------------------------------------
// A registration that does not load counts as absent

struct CutOffRow {
    const char* name;
    QByteArray content;
};

// The row comes in through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class CutOffRegistrationTest : public ScanWorldSafetyTest,
                               public ::testing::WithParamInterface<CutOffRow> {};

TEST_P(CutOffRegistrationTest, IsWrittenAnewWithAWarning)
{
    tree.WriteFile(QStringLiteral("Plant/SWLocation.xml"), GetParam().content);
    // Taken after the damaged registration is written, so the comparison at the end shows what the
    // update did and not what the test arranged.
    const TreeSnapshot before = SnapshotOf(run.m_strSourceFolder);

    EXPECT_TRUE(run.UpdateScanWorldLocations());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Plant/SWLocation.xml")), kRegistration);
    // The whole log is compared, so the one warning about loading is all that may appear. A
    // failure to save would add a second line and fail here.
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Warning: failed to open ") + locationPath});
    EXPECT_EQ(run.m_log.WarningCount(), 1);
    const QString name = QStringLiteral("SWLocation.xml");
    // Besides the registration nothing in the source may change, which also catches a temporary
    // file left beside it.
    EXPECT_EQ(Without(SnapshotOf(run.m_strSourceFolder), name), Without(before, name));
}

// Each row fails to load for a reason of its own. The first has a complete entry but no closing
// root tag, the second stops inside the ScanWorld tag, the third has no bytes, the fourth has
// bytes but no markup, and the last has two top elements where XML allows one.
INSTANTIATE_TEST_SUITE_P(
    Files, CutOffRegistrationTest,
    ::testing::Values(
        CutOffRow{"CutAfterAnEntry", kRegistration.left(kRegistration.indexOf("</Registration>"))},
        CutOffRow{"CutInsideAnEntry", kRegistration.left(kRegistration.indexOf("rotation_axis"))},
        CutOffRow{"Empty", QByteArray()},
        CutOffRow{"ZerosOfAFullDisk", QByteArray(512, '\0')},
        CutOffRow{"EntriesWithoutOneRoot",
                  "<ScanWorld name=\"S\" dir=\"Unit1\"/>\r\n<ScanWorld name=\"T\" dir=\"Unit2\"/>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanWorldSafetyTest, FullDiskLeavesTheEarlierFileWholeAndKeepsTheRegistrationForThePackage)
{
    // Forty bytes cover the declaration with its line end (23), the opening root tag with its line
    // end (16) and one space. The root is never closed, so the file does not load and the update
    // has to write a new one.
    const QByteArray cutOff = kRegistration.left(40);
    tree.WriteFile(QStringLiteral("Plant/SWLocation.xml"), cutOff);
    const TreeSnapshot before = SnapshotOf(run.m_strSourceFolder);

    // The work runs in a child process under a limit of 16 bytes per file, less than any
    // registration needs. What it changes in memory is lost to the parent, so the log and the kept
    // registration are checked inside the lambda and come back as one number; the parent can check
    // just the disk.
    const int result = RunWithFileSizeLimit(16, [&] {
        const bool updated = run.UpdateScanWorldLocations();
        const QStringList expected{QStringLiteral("Warning: failed to open ") + locationPath,
                                   QStringLiteral("Warning: failed to save ") + locationPath
                                       + QStringLiteral(": cannot write ") + locationPath
                                       + QStringLiteral(": File too large")};
        // A failed save has to return false and still hold the full new text in
        // m_unsavedScanWorldLocations, from where KeepScanWorldLocationsInPackage can put it into
        // the package later.
        return !updated && run.m_log.Lines() == expected && run.m_unsavedScanWorldLocations == kRegistration
                   ? 0
                   : 1;
    });
    if (result < 0)
        GTEST_SKIP() << "the file size limit cannot be set";
    EXPECT_EQ(result, 0);
    // The 40 bytes are still in place and nothing lies beside them: the failed write touched
    // neither the earlier file nor the listing of the folder.
    EXPECT_EQ(SnapshotOf(run.m_strSourceFolder), before);
}

TEST_F(ScanWorldSafetyTest, RegistrationTheSourceCouldNotTakeGoesIntoThePackage)
{
    // Setting the field by hand gives the state that a failed save leaves behind, without needing
    // a full disk. The non-empty text has to replace what the data copy put into the package.
    run.m_unsavedScanWorldLocations = kRegistration;
    tree.WriteFile(QStringLiteral("Out/Package/Plant/SWLocation.xml"), "copied from the source");
    EXPECT_TRUE(run.KeepScanWorldLocationsInPackage());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SWLocation.xml")), kRegistration);

    // An empty field means that the source took the registration. The package's copy then has to
    // stay as it is and must not be overwritten with nothing.
    run.m_unsavedScanWorldLocations.clear();
    tree.WriteFile(QStringLiteral("Out/Package/Plant/SWLocation.xml"), "copied from the source");
    EXPECT_TRUE(run.KeepScanWorldLocationsInPackage());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Out/Package/Plant/SWLocation.xml")),
              QByteArray("copied from the source"));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// The names and contents of the entries of a zip file.
QMap<QString, QByteArray> ArchiveEntries(const QString& path)
{
    // An archive that cannot be opened gives an empty map, and an entry that cannot be opened is
    // left out. The caller notices either one as a missing name.
    QMap<QString, QByteArray> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Reads the entry that the zip currently stands on. The object lives for one pass of the
        // loop, so the entry is closed before goToNextFile moves on.
        QuaZipFile file(&zip);
        if (file.open(QIODevice::ReadOnly))
            entries.insert(file.getActualFileName(), file.readAll());
    }
    return entries;
}

// Runs the whole preparation through OnPrepareGlobal instead of its single steps, to show that the
// registration refused by the source travels through the unsaved field into the package and from
// there into the archive.
TEST_F(ScanWorldSafetyTest, SourceThatCannotBeWrittenStillShipsTheRegistration)
{
    tree.WriteFile(QStringLiteral("Plant/SiteMap.htm"),
                   "<img src=\"SiteMap.png\">\r\n<area title=\"U\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n");
    tree.WriteFile(QStringLiteral("Plant/SiteMap.png"), "png");
    const TreeSnapshot before = SnapshotOf(run.m_strSourceFolder);
    host.sourceField = run.m_strSourceFolder;
    host.packageField = tree.MakeFolder(QStringLiteral("Out"));
    {
        // The block ends the lock as soon as the run is over, before the source is compared again
        // and before the tree is removed.
        ScopedUnchangeable locked(run.m_strSourceFolder);
        SKIP_UNLESS_ACTIVE(locked);
        run.OnPrepareGlobal();
    }

    // The line says why the source refused it, in the system's words.
    const QString refused = QStringLiteral("Warning: failed to save ") + locationPath
                            + QStringLiteral(": cannot write ") + locationPath + QStringLiteral(": ");
    EXPECT_TRUE(std::any_of(run.m_log.Lines().cbegin(), run.m_log.Lines().cend(),
                            [&](const QString& line) {
                                // The line has to be longer than its fixed beginning, so a reason
                                // must follow. Its wording is left open because it depends on how
                                // the system refuses the write.
                                return line.startsWith(refused) && line.size() > refused.size();
                            }))
        << run.m_log.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(SnapshotOf(run.m_strSourceFolder), before);
    const QMap<QString, QByteArray> entries = ArchiveEntries(run.m_strResultPath);
    QByteArray shipped;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        // Matched by its ending because entry names begin with the archive's top folder. If no
        // entry matches, shipped stays empty and the comparison fails with the list of names.
        if (entry.key().endsWith(QStringLiteral("SWLocation.xml")))
            shipped = entry.value();
    }
    EXPECT_EQ(shipped, kRegistration) << QStringList(entries.keys()).join(QLatin1Char(' ')).toStdString();
}

// ---------------------------------------------------------------------------------------
// Site map pages: their own encoding, regular files only, links that stay in the package

class SiteMapSafetyTest : public ::testing::Test {
protected:
    SiteMapSafetyTest() : run(host)
    {
        run.m_strPackageFolder = tree.MakeFolder(QStringLiteral("pkg"));
    }

    // The scan lines of the written index.
    QList<QByteArray> ScanLines() const
    {
        // Keeps just the lines with a scan element and trims indentation and line ends, so tests
        // can compare the scans without fixing the layout of the rest of the index.
        QList<QByteArray> scans;
        for (const QByteArray& line : tree.ReadFile(QStringLiteral("pkg/SitesInfo.xml")).split('\n')) {
            if (line.contains("<scan "))
                scans.append(line.trimmed());
        }
        return scans;
    }

    TempTree tree;
    ScriptedHost host;
    CFerroloDlg run;
};

struct EncodedPageRow {
    const char* name;
    QByteArray head;  // what comes before the lines of the page
    QByteArray href;  // the site folder as the page's bytes spell it
    bool found;
};

class EncodedPageTest : public SiteMapSafetyTest, public ::testing::WithParamInterface<EncodedPageRow> {};

TEST_P(EncodedPageTest, ValuesAreDecodedByTheDeclaredEncoding)
{
    // The folder's name is UTF-8 on disk (C3 A9 for the accented letter), while the page spells
    // the letter as the single byte E9. The link finds the site only if the page is decoded by its
    // declared encoding first.
    tree.WriteSite(QString::fromUtf8("pkg/Caf\xC3\xA9"), QStringLiteral("guid-cafe"));
    const QString page = tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                                        GetParam().head + "<img src=\"Caf\xE9.png\">\r\n"
                                        "<area title=\"U\" coords=\"1,2,3\" href=\"" + GetParam().href
                                        + "/Vantora.xml\">\r\n");
    EXPECT_TRUE(run.WriteSitesInfo());
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
    EXPECT_EQ(ScanLines(), GetParam().found ? QList<QByteArray>{"<scan id=\"guid-cafe\" x=\"1\" y=\"2\" size=\"3\" />"}
                                             : QList<QByteArray>{});
    // The letter is U+00E9, which is 233 in decimal, so the index has to spell it as the reference
    // &#233; whatever encoding the page had.
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("pkg/SitesInfo.xml")).contains("<img src=\"Caf&#233;.png\" />"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EncodedPageTest,
    ::testing::Values(
        EncodedPageRow{"HtmlMetaCharset",
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n",
                       "Caf\xE9", true},
        EncodedPageRow{"Html5MetaCharset", "<meta charset=\"ISO-8859-1\">\r\n", "Caf\xE9", true},
        EncodedPageRow{"XmlDeclaration", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n", "Caf\xE9", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteMapSafetyTest, PageWithoutDeclarationIsUtf8)
{
    tree.WriteSite(QString::fromUtf8("pkg/Caf\xC3\xA9"), QStringLiteral("guid-cafe"));
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<area title=\"U\" coords=\"1,2,3\" href=\"Caf\xC3\xA9/Vantora.xml\">\r\n");
    EXPECT_TRUE(run.WriteSitesInfo());
    EXPECT_EQ(ScanLines(), QList<QByteArray>{"<scan id=\"guid-cafe\" x=\"1\" y=\"2\" size=\"3\" />"});
}

struct UnreadablePageRow {
    const char* name;
    // True puts a FIFO at the page's path, and content is not used then. A plain blocking open of
    // a FIFO for reading waits until a writer comes, and here none does, so a step that simply
    // opened the page would hang.
    bool pipe;
    QByteArray content;
};

class UnreadablePageTest : public SiteMapSafetyTest,
                           public ::testing::WithParamInterface<UnreadablePageRow> {};

TEST_P(UnreadablePageTest, AddsNothingAndGetsALine)
{
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    const QString page = tree.Path(QStringLiteral("pkg/Bad.htm"));
    if (GetParam().pipe)
        ASSERT_TRUE(MakeFifo(page));
    else
        tree.WriteFile(QStringLiteral("pkg/Bad.htm"), GetParam().content);
    tree.MakeFolder(QStringLiteral("pkg/Folder.htm"));  // listed as a page, passed over quietly

    // A page that cannot be read does not fail the step: the index is still written and the page
    // costs one error line. Unit1 holds a complete site, but no readable page links to it, so no
    // scan appears.
    EXPECT_TRUE(run.WriteSitesInfo());
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ") + page});
    EXPECT_TRUE(ScanLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UnreadablePageTest,
    ::testing::Values(UnreadablePageRow{"Pipe", true, QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

// A page that names an encoding no codec here knows is still the site map: read as UTF-8, its
// map and scan lines reach the index, and nothing is logged.
struct UnknownEncodingRow {
    const char* name;
    QByteArray head;  // what comes before the lines of the page
};

class UnknownPageEncodingTest : public SiteMapSafetyTest,
                                public ::testing::WithParamInterface<UnknownEncodingRow> {};

TEST_P(UnknownPageEncodingTest, IsReadAsUtf8)
{
    tree.WriteSite(QString::fromUtf8("pkg/Caf\xC3\xA9"), QStringLiteral("guid-cafe"));
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   GetParam().head + "<img src=\"Caf\xC3\xA9.png\">\r\n"
                   "<area title=\"U\" coords=\"1,2,3\" href=\"Caf\xC3\xA9/Vantora.xml\">\r\n");

    EXPECT_TRUE(run.WriteSitesInfo());
    EXPECT_TRUE(run.m_log.Lines().isEmpty()) << run.m_log.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.m_log.ErrorCount(), 0);
    // The page's link is spelled in UTF-8, so the scan shows that the unknown name led to UTF-8
    // and not to a page that was skipped.
    EXPECT_EQ(ScanLines(), QList<QByteArray>{"<scan id=\"guid-cafe\" x=\"1\" y=\"2\" size=\"3\" />"});
    EXPECT_TRUE(tree.ReadFile(QStringLiteral("pkg/SitesInfo.xml")).contains("<img src=\"Caf&#233;.png\" />"));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UnknownPageEncodingTest,
    ::testing::Values(
        UnknownEncodingRow{"HtmlMetaCharset", "<meta charset=\"x-unheard-of\">\r\n"},
        UnknownEncodingRow{"HttpEquivCharset",
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8x\">\r\n"},
        UnknownEncodingRow{"XmlDeclaration", "<?xml version=\"1.0\" encoding=\"no-such-set\"?>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class SiteMapLinkTest : public SiteMapSafetyTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SiteMapLinkTest, ThatLeavesThePackageIsNotFollowed)
{
    // The outside site is complete, so following the link would give a scan with the id "stolen"
    // at 9, 9. Its absence therefore comes from the refusal and not from a missing document.
    tree.WriteSite(QStringLiteral("Outside"), QStringLiteral("stolen"));
    tree.WriteSite(QStringLiteral("pkg/Unit1"), QStringLiteral("guid-1"));
    std::error_code ec;
    std::filesystem::create_directory_symlink(ToFsPath(tree.Path(QStringLiteral("Outside"))),
                                              ToFsPath(tree.Path(QStringLiteral("pkg/Linked"))), ec);
    ASSERT_FALSE(ec);
    // The outside link stands before the good one, so the test also shows that a refused link does
    // not end the reading of the page.
    tree.WriteFile(QStringLiteral("pkg/SiteMap.htm"),
                   "<area title=\"X\" coords=\"9,9,9\" href=\"" + QByteArray(GetParam()) + "/Vantora.xml\">\r\n"
                   "<area title=\"U\" coords=\"1,2,3\" href=\"Unit1/Vantora.xml\">\r\n");

    EXPECT_TRUE(run.WriteSitesInfo());
    EXPECT_EQ(ScanLines(), QList<QByteArray>{"<scan id=\"guid-1\" x=\"1\" y=\"2\" size=\"3\" />"});
}

// Unit1/../../Outside starts in a folder that exists and still ends above the package. Linked has
// no dots at all; just resolving the symbolic link shows where it leads. The tests are named by
// index because gtest names may not hold dots or slashes.
INSTANTIATE_TEST_SUITE_P(
    Links, SiteMapLinkTest,
    ::testing::Values("../Outside", "..\\Outside", "Unit1/../../Outside", "./../Outside", "Linked"),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(DeclaredPageEncoding, ReadsTheDeclarationOrTheMetaCharset)
{
    // The five cases in turn: single quotes, upper case without quotes, a charset inside a content
    // value whose spelling is kept, an XML declaration without an encoding that gives way to the
    // meta tag, and a page that declares nothing and yields an empty name.
    EXPECT_EQ(DeclaredPageEncoding("<?xml version=\"1.0\" encoding='koi8-r'?><html/>"), QByteArray("koi8-r"));
    EXPECT_EQ(DeclaredPageEncoding("<html><META CHARSET=windows-1250>"), QByteArray("windows-1250"));
    EXPECT_EQ(DeclaredPageEncoding("<meta content=\"text/html;charset=Shift_JIS\">"), QByteArray("Shift_JIS"));
    EXPECT_EQ(DeclaredPageEncoding("<?xml version=\"1.0\"?><meta charset=\"utf-8\">"), QByteArray("utf-8"));
    EXPECT_EQ(DeclaredPageEncoding("<html><area href=\"a\"></html>"), QByteArray());
}

} // namespace
