// SWLocation.xml, the scan-world registration file that the Global command writes into the
// source folder: the reading and rounding of the centre coordinates, the lines written from
// the sites, the end of the entries at a bad site, and when an existing file is left alone.
#include "global/ScanWorldLocations.h"

#include "pack/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/PackLog.h"
#include "support/StopToken.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QDir>

namespace {

// ---------------------------------------------------------------------------------------
// Centre coordinates

struct CoordinateRow {
    // Ends up as the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique among the rows.
    const char* name;
    QString text;
    // Compared byte for byte, so the number of decimals and the sign of a zero both count.
    QByteArray written;
};

class CentreCoordinateTest : public ::testing::TestWithParam<CoordinateRow> {};

// Runs a text through reading, rounding and formatting as one chain. 1.2345 has no exact binary
// form, so the halfway rows pin what the steps give together, not what each one does alone.
TEST_P(CentreCoordinateTest, IsReadRoundedAndWrittenWithThreeDecimals)
{
    const double value = ReadLeadingDouble(GetParam().text);
    EXPECT_EQ(FormatThreeDecimals(RoundToThousandths(value)), GetParam().written);
}

// The longest number at the start of the text counts and the rest is ignored: "12,5" stops at the
// comma and gives 12, "1.5e3m" gives 1500, and "2e+" falls back to 2 because no digit follows the
// exponent. Text without a number gives 0 instead of an error. "0x10" stops at the x, where strtod
// would read 16. -1e-400 is too small for a double and becomes a zero that keeps its minus sign.
INSTANTIATE_TEST_SUITE_P(
    Values, CentreCoordinateTest,
    ::testing::Values(
        CoordinateRow{"rounded_up", QStringLiteral("12.34567"), "12.346"},
        CoordinateRow{"negative_zero_kept", QStringLiteral("-0.0004"), "-0.000"},
        CoordinateRow{"whole_number", QStringLiteral("100"), "100.000"},
        CoordinateRow{"halfway_goes_away_from_zero", QStringLiteral("1.2345"), "1.235"},
        CoordinateRow{"negative_halfway_goes_away_from_zero", QStringLiteral("-1.2345"), "-1.235"},
        CoordinateRow{"blanks_before_the_number", QStringLiteral(" \t\n 7.5"), "7.500"},
        CoordinateRow{"no_number", QStringLiteral("n/a"), "0.000"},
        CoordinateRow{"empty_text", QString(), "0.000"},
        CoordinateRow{"decimal_comma_ends_the_number", QStringLiteral("12,5"), "12.000"},
        CoordinateRow{"exponent", QStringLiteral("1.5e3m"), "1500.000"},
        CoordinateRow{"exponent_without_digits_not_taken", QStringLiteral("2e+"), "2.000"},
        CoordinateRow{"leading_point_and_plus", QStringLiteral("+.25"), "0.250"},
        CoordinateRow{"trailing_point", QStringLiteral("-5."), "-5.000"},
        CoordinateRow{"hex_is_not_read", QStringLiteral("0x10"), "0.000"},
        CoordinateRow{"underflow_keeps_sign", QStringLiteral("-1e-400"), "-0.000"},
        CoordinateRow{"large_value", QStringLiteral("123456789.0125"), "123456789.013"}),
    [](const ::testing::TestParamInfo<CoordinateRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Location entries of an existing file

struct EntryRow {
    const char* name;
    // One line of a file, not a whole document; the check looks at the lines one at a time.
    QByteArray line;
    bool isEntry;
};

class LocationEntryTest : public ::testing::TestWithParam<EntryRow> {};

// The check matches pieces of text and does not parse XML. A line passes when it holds both pieces
// in either order, even if it is no well-formed element, as the second row shows.
TEST_P(LocationEntryTest, NeedsScanWorldNameAndDirInExactCase)
{
    EXPECT_EQ(IsLocationEntry(GetParam().line), GetParam().isEntry);
}

// Each refused row is a near miss: another attribute name, a blank before the equals sign, or
// lower-case letters. The blank matters because XML itself would accept it.
INSTANTIATE_TEST_SUITE_P(
    Lines, LocationEntryTest,
    ::testing::Values(
        EntryRow{"written_line", "  <ScanWorld name=\"S\" dir=\"Unit1\" translation=\"0\"/>", true},
        EntryRow{"dir_before_name", "dir=\"x\" <ScanWorld name", true},
        EntryRow{"without_dir", "  <ScanWorld name=\"S\" folder=\"Unit1\"/>", false},
        EntryRow{"blank_before_equals", "  <ScanWorld name=\"S\" dir =\"Unit1\"/>", false},
        EntryRow{"other_letter_case", "  <scanworld name=\"S\" dir=\"Unit1\"/>", false},
        EntryRow{"registration_line", "<Registration>", false}),
    [](const ::testing::TestParamInfo<EntryRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The file

const QByteArray kHead = "<?xml version=\"1.0\"?>\r\n<Registration>\r\n";
// Together with kHead this is the frame of each written file. A source with no usable site gives
// exactly these two parts, with CR LF line ends.
const QByteArray kTail = "</Registration>\r\n";

// Bytes as a string, so that a failed comparison shows the text with its CR and LF.
std::string Bytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The arguments go in unescaped, so callers pass text that is already valid XML. scanMeta is a
// whole element or empty, which leaves the scan name out. The Qarn prefix is bound to no
// namespace, so the reader has to take it as a plain part of the element name.
QByteArray SiteDocument(const QByteArray& x, const QByteArray& y, const QByteArray& z,
                        const QByteArray& scanMeta)
{
    return "<?xml version=\"1.0\"?>\n"
           "<Qarn:CubeMapMeta>\n"
           "  <Qarn:Uid>guid</Qarn:Uid>\n"
           + scanMeta
           + "  <Qarn:CoordinateSystem>\n"
             "    <Qarn:centerPointX>" + x + "</Qarn:centerPointX>\n"
             "    <Qarn:centerPointY>" + y + "</Qarn:centerPointY>\n"
             "    <Qarn:centerPointZ>" + z + "</Qarn:centerPointZ>\n"
             "  </Qarn:CoordinateSystem>\n"
             "</Qarn:CubeMapMeta>\n";
}

// The name must arrive escaped, for example "A&amp;B" for a scan called A&B.
QByteArray ScanMeta(const QByteArray& name)
{
    return "  <Qarn:ScanMeta><Qarn:scanName>" + name + "</Qarn:scanName></Qarn:ScanMeta>\n";
}

// Builds the exact bytes expected for one site, so name and dir are given in their escaped output
// form. The blank in "rotation_angle =" belongs to the format and has to stay, since the tests
// compare whole files.
QByteArray Line(const QByteArray& name, const QByteArray& dir, const QByteArray& translation)
{
    return "  <ScanWorld name=\"" + name + "\" dir=\"" + dir + "\" translation=\"" + translation
           + "\" tran_unit=\"m\" rotation_axis=\"(0.0000, 0.0000, -1.0000)\" "
             "rotation_angle =\"0.000\" rotation_angle_unit=\"deg\"/>\r\n";
}

class ScanWorldFileTest : public ::testing::Test {
protected:
    // Both folders are set because the input check refuses an empty package folder. Tests add
    // their sites under "src".
    ScanWorldFileTest() : dialog(host)
    {
        dialog.m_strSourceFolder = tree.MakeFolder(QStringLiteral("src"));
        dialog.m_strPackageFolder = tree.Path(QStringLiteral("out"));
    }

    // A folder counts as a site only when it holds both files; with one of them missing it is
    // passed over without a warning.
    void WriteSite(const QString& name, const QByteArray& document)
    {
        tree.WriteFile(QStringLiteral("src/") + name + QStringLiteral("/Vantora.xml"), "<Vantora/>");
        tree.WriteFile(QStringLiteral("src/") + name + QStringLiteral("/CubeMapMeta.xml"), document);
    }

    // The site folder names in the order the source folder lists them.
    QStringList ListedNames() const
    {
        QStringList folders;
        // The order comes from the listing function itself, so the expected files do not rest on
        // an assumed sort order.
        ListSubFolders(dialog.m_strSourceFolder, folders);
        QStringList names;
        for (const QString& folder : folders)
            names.append(LastPathComponent(folder));
        return names;
    }

    QByteArray Written() const { return tree.ReadFile(QStringLiteral("src/SWLocation.xml")); }

    // The order of these members matters: dialog is constructed with host, so host has to come
    // first. Destruction runs in reverse, so dialog goes while host and the tree still exist.
    TempTree tree;
    ScriptedHost host;
    CFerroloDlg dialog;
};

TEST_F(ScanWorldFileTest, WritesOneLinePerSiteWithTheRoundedCentre)
{
    WriteSite(QStringLiteral("Unit1"), SiteDocument("12.34567", "-0.0004", "100", ScanMeta("Scan 1")));
    // The blanks before 3.5 are skipped, and "n/a" is written as 0.000 without a warning.
    WriteSite(QStringLiteral("Unit2"), SiteDocument("1.2345", "  3.5", "n/a", QByteArray()));
    // This folder and the next two lack one or both of the site files. The broken document in
    // OnlyMeta would cause a warning if it were opened, so the empty log below shows that it is
    // not.
    tree.MakeFolder(QStringLiteral("src/SharedData"));
    tree.WriteFile(QStringLiteral("src/OnlyMeta/CubeMapMeta.xml"), "<broken");
    tree.WriteFile(QStringLiteral("src/OnlyViewer/Vantora.xml"), "<Vantora/>");

    EXPECT_TRUE(dialog.WriteScanWorldLocations());

    QByteArray expected = kHead;
    // Folders that are not sites add nothing here, so a line written for one of them makes the
    // comparison fail.
    for (const QString& name : ListedNames()) {
        if (name == QStringLiteral("Unit1"))
            expected += Line("Scan 1", "Unit1", "12.346, -0.000, 100.000");
        else if (name == QStringLiteral("Unit2"))
            expected += Line("", "Unit2", "1.235, 3.500, 0.000");  // no ScanMeta: empty name
    }
    expected += kTail;
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(dialog.m_log.WarningCount(), 0);
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty());
}

TEST_F(ScanWorldFileTest, SourceWithoutSitesGivesTheFrameOnly)
{
    tree.MakeFolder(QStringLiteral("src/Empty"));
    EXPECT_TRUE(dialog.WriteScanWorldLocations());
    EXPECT_EQ(Written(), kHead + kTail);
}

// A site that cannot be registered ends the entries there, with its warning; the file is
// still a whole document, so the next run finds it loads and does not warn about the file.
struct UnregisteredSiteRow {
    const char* name;
    int badSite;             // its place among the three sites in listing order
    QByteArray document;     // its CubeMapMeta.xml
    const char* lineStart;   // its warning line, before the document's path
};

// ScanWorldFileTest is not parameterized, so the row type comes in through WithParamInterface,
// which keeps the shared fixture usable for both kinds of test.
class UnregisteredSiteTest : public ScanWorldFileTest,
                             public ::testing::WithParamInterface<UnregisteredSiteRow> {};

TEST_P(UnregisteredSiteTest, EndsTheEntriesButNotTheDocument)
{
    const UnregisteredSiteRow& row = GetParam();
    // All three sites start out good. The bad document replaces one of them only after the listing
    // order is known, because badSite is a place in that order and not a fixed letter.
    for (const char* name : {"A", "B", "C"})
        WriteSite(QLatin1String(name), SiteDocument("1", "2", "3", ScanMeta(name)));
    const QStringList order = ListedNames();
    ASSERT_EQ(order.size(), 3);
    const QString bad = tree.WriteFile(QStringLiteral("src/") + order[row.badSite]
                                           + QStringLiteral("/CubeMapMeta.xml"),
                                       row.document);
    const QString warning = QLatin1String(row.lineStart) + bad;

    EXPECT_FALSE(dialog.WriteScanWorldLocations());
    QByteArray expected = kHead;
    // Only the sites listed before the bad one are expected. With badSite 1 that is one line, and
    // the good third site is missing too.
    for (int i = 0; i < row.badSite; ++i)
        expected += Line(order[i].toLatin1(), order[i].toLatin1(), "1.000, 2.000, 3.000");
    expected += kTail;
    const QByteArray written = Written();
    EXPECT_EQ(Bytes(written), Bytes(expected));
    pugi::xml_document document;
    EXPECT_TRUE(document.load_buffer(written.constData(), size_t(written.size())));
    EXPECT_EQ(dialog.m_log.WarningCount(), 1);
    EXPECT_EQ(dialog.m_log.Lines(), QStringList{warning});

    // The next run: the site's own warning when the file has no entry to keep, never one
    // about the file.
    CPackLog nextLog;
    QByteArray unsaved;
    // A fresh log keeps the first run's warning out of this check.
    UpdateScanWorldLocations(dialog.m_strSourceFolder, nextLog, unsaved, CStopToken::Never());
    // With badSite 0 the file is only the frame, so it is built again and the site warns again.
    // With 1 or 2 the first line already counts as a location entry, so the file is kept and
    // nothing is logged.
    EXPECT_EQ(nextLog.Lines(), row.badSite == 0 ? QStringList{warning} : QStringList());
    EXPECT_EQ(Bytes(Written()), Bytes(expected));
}

// The two rows without a coordinate system differ only in place: last leaves two entries, first
// leaves none. The unreadable document simply stops before its elements are closed.
INSTANTIATE_TEST_SUITE_P(
    Sites, UnregisteredSiteTest,
    ::testing::Values(
        UnregisteredSiteRow{"no_coordinate_system_at_the_end", 2,
                            "<Qarn:CubeMapMeta><Qarn:ScanMeta/></Qarn:CubeMapMeta>",
                            "Warning: Can not find coordinate system element in "},
        UnregisteredSiteRow{"no_coordinate_system_first", 0,
                            "<Qarn:CubeMapMeta><Qarn:ScanMeta/></Qarn:CubeMapMeta>",
                            "Warning: Can not find coordinate system element in "},
        // A missing centre coordinate is reported like a missing coordinate system.
        UnregisteredSiteRow{"centre_coordinate_missing", 1,
                            "<Qarn:CubeMapMeta><Qarn:CoordinateSystem>"
                            "<Qarn:centerPointX>1</Qarn:centerPointX>"
                            "<Qarn:centerPointY>2</Qarn:centerPointY>"
                            "</Qarn:CoordinateSystem></Qarn:CubeMapMeta>",
                            "Warning: Can not find coordinate system element in "},
        UnregisteredSiteRow{"site_document_unreadable", 1,
                            "<Qarn:CubeMapMeta><Qarn:CoordinateSystem>",
                            "Warning: failed to open "}),
    [](const ::testing::TestParamInfo<UnregisteredSiteRow>& info) { return std::string(info.param.name); });

TEST_F(ScanWorldFileTest, EscapesNameAndFolderSoTheFileStaysWellFormed)
{
    const QString folder = QString::fromUtf8("Caf\xc3\xa9 <1>");
    // The scan name is unescaped on reading and escaped again on writing. Characters outside ASCII
    // become decimal references: é is U+00E9, so &#233;, and the euro sign is U+20AC, so &#8364;.
    // The output is therefore plain ASCII and does not depend on an encoding.
    WriteSite(folder, SiteDocument("1", "2", "3", ScanMeta("A&amp;B \"north\" \xe2\x82\xac")));

    EXPECT_TRUE(dialog.WriteScanWorldLocations());
    const QByteArray written = Written();
    EXPECT_EQ(written, kHead
                           + Line("A&amp;B &quot;north&quot; &#8364;", "Caf&#233; &lt;1&gt;",
                                  "1.000, 2.000, 3.000")
                           + kTail);

    // Parsing the file again shows that the escapes lead back to the original name and folder.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(written.constData(), written.size()));
    const pugi::xml_node world = document.child("Registration").child("ScanWorld");
    EXPECT_EQ(QString::fromUtf8(world.attribute("name").value()),
              QString::fromUtf8("A&B \"north\" \xe2\x82\xac"));
    EXPECT_EQ(QString::fromUtf8(world.attribute("dir").value()), folder);
}

#ifdef Q_OS_LINUX
// A site folder whose path just fits the system's path limit while the path of its
// CubeMapMeta.xml does not: the folder listing names the document, a search for its path
// finds nothing. That line is worded as an error but counted as a warning.
TEST_F(ScanWorldFileTest, DocumentThatASearchCannotFindIsAnErrorLineCountedAsWarning)
{
    QString source = dialog.m_strSourceFolder;
    // The path grows in steps of 101 characters, since a single name may not exceed 255 bytes. It
    // ends between 3900 and 4000, which leaves 79 to 179 characters for the site's own name.
    while (source.size() < 3900)
        source = JoinPath(source, QString(100, QLatin1Char('d')));
    // The site folder's path is 4080 characters long; "/CubeMapMeta.xml" takes it past 4095.
    const QString site = JoinPath(source, QString(4080 - source.size() - 1, QLatin1Char('s')));
    ASSERT_TRUE(QDir().mkpath(site));
    const QString previous = QDir::currentPath();
    // From inside the folder the files can be created by their short names, although the full path
    // of CubeMapMeta.xml, 4080 + 16 = 4096 characters, is too long to open. Vantora.xml ends at
    // 4092 and still fits.
    ASSERT_TRUE(QDir::setCurrent(site));
    { QFile file(QStringLiteral("Vantora.xml")); ASSERT_TRUE(file.open(QIODevice::WriteOnly)); }
    { QFile file(QStringLiteral("CubeMapMeta.xml")); ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(SiteDocument("1", "2", "3", QByteArray())); }
    // The working directory belongs to the whole process, so it is put back before the code under
    // test runs.
    QDir::setCurrent(previous);
    dialog.m_strSourceFolder = source;

    EXPECT_FALSE(dialog.WriteScanWorldLocations());
    EXPECT_EQ(dialog.m_log.WarningCount(), 1);
    EXPECT_EQ(dialog.m_log.ErrorCount(), 0);
    EXPECT_EQ(dialog.m_log.Lines(),
              QStringList{QStringLiteral("Error: failed to open ") + JoinPath(site, QStringLiteral("CubeMapMeta.xml"))});
    // Written() reads from "src", but here the source folder is the deep one, so the file is
    // opened directly.
    QFile written(JoinPath(source, QStringLiteral("SWLocation.xml")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), kHead + kTail);

    // The temporary tree cannot remove what lies beyond the path limit.
    ASSERT_TRUE(QDir::setCurrent(site));
    QFile::remove(QStringLiteral("CubeMapMeta.xml"));
    QFile::remove(QStringLiteral("Vantora.xml"));
    // Leaves the site folder again, so that later tests do not start in a folder that is about to
    // be removed.
    QDir::setCurrent(previous);
}
#endif

// ---------------------------------------------------------------------------------------
// Leaving an existing file alone

TEST_F(ScanWorldFileTest, ExistingFileWithALocationEntryIsLeftByteForByte)
{
    WriteSite(QStringLiteral("Unit1"), SiteDocument("1", "2", "3", QByteArray()));
    // The third line has both pieces, but dir stands in a comment and the element has no such
    // attribute. It still counts as an entry and protects the file, even though Unit1 is not
    // registered in it.
    const QByteArray existing = "<Registration>\n  <!-- edited by hand -->\n"
                                "  <!-- dir=\"Unit9\" and later --><ScanWorld name=\"X\"/>\n"
                                "</Registration>";
    tree.WriteFile(QStringLiteral("src/SWLocation.xml"), existing);

    EXPECT_TRUE(dialog.UpdateScanWorldLocations());
    EXPECT_TRUE(dialog.m_bScanWorldInputsChecked);
    EXPECT_EQ(Written(), existing);
}

TEST_F(ScanWorldFileTest, ExistingFileWithoutLocationEntriesIsReplaced)
{
    WriteSite(QStringLiteral("Unit1"), SiteDocument("1", "2", "3", ScanMeta("S")));
    // Taken as a whole, this text holds both "<ScanWorld name" and "dir=", but on different lines.
    // It is replaced because no single line has the two together.
    tree.WriteFile(QStringLiteral("src/SWLocation.xml"),
                   "<Registration>\n  <ScanWorld name=\"old\" folder=\"Unit1\"/>\n"
                   "  <scanworld name=\"old\" dir=\"Unit1\"/>\n</Registration>\n");

    EXPECT_TRUE(dialog.UpdateScanWorldLocations());
    EXPECT_EQ(Written(), kHead + Line("S", "Unit1", "1.000, 2.000, 3.000") + kTail);
}

// Files as the described program writes them, unescaped and 8-bit without an encoding
// declaration, do not load as XML: they are kept by their location entries, byte for byte,
// with the translations set in them by hand. Without an entry they are written anew.
struct DescribedProgramFileRow {
    const char* name;
    QByteArray content;
    bool kept;

    friend void PrintTo(const DescribedProgramFileRow& row, std::ostream* os) { *os << row.name; }
};

class DescribedProgramFileTest : public ScanWorldFileTest,
                                 public ::testing::WithParamInterface<DescribedProgramFileRow> {};

TEST_P(DescribedProgramFileTest, IsKeptByItsLocationEntries)
{
    const DescribedProgramFileRow& row = GetParam();
    WriteSite(QStringLiteral("Unit1"), SiteDocument("1", "2", "3", ScanMeta("S")));
    tree.WriteFile(QStringLiteral("src/SWLocation.xml"), row.content);

    dialog.UpdateScanWorldLocations();

    if (row.kept) {
        EXPECT_EQ(Written(), row.content);
        EXPECT_TRUE(dialog.m_log.Lines().isEmpty()) << dialog.m_log.Lines().join('\n').toStdString();
    } else {
        EXPECT_EQ(Written(), kHead + Line("S", "Unit1", "1.000, 2.000, 3.000") + kTail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DescribedProgramFileTest,
    ::testing::Values(
        DescribedProgramFileRow{"UnescapedAmpersand",
                                kHead + Line("Pump & Valve", "Unit1", "10.500, 2.000, 3.000") + kTail,
                                true},
        DescribedProgramFileRow{"EightBitNameWithoutDeclaration",
                                kHead + Line("Stra\xdf" "e", "Unit1", "10.500, 2.000, 3.000") + kTail,
                                true},
        DescribedProgramFileRow{"EndedAtAFailedSite",
                                kHead + Line("Pump & Valve", "Unit1", "10.500, 2.000, 3.000"), true},
        DescribedProgramFileRow{"UnescapedWithoutLocationEntry",
                                kHead + QByteArray("  <!-- Pump & Valve -->\r\n") + kTail, false},
        DescribedProgramFileRow{"OwnFileCutShort",
                                kHead + Line("Pump &amp; Valve", "Unit1", "10.500, 2.000, 3.000"),
                                false}),
    [](const ::testing::TestParamInfo<DescribedProgramFileRow>& info) { return std::string(info.param.name); });

TEST_F(ScanWorldFileTest, FileNamedInOtherLetterCaseIsNotTheFile)
{
    WriteSite(QStringLiteral("Unit1"), SiteDocument("1", "2", "3", ScanMeta("S")));
    // This line would count as an entry in SWLocation.xml, so a new file being written shows that
    // it was not taken for that file. The two names can exist side by side only where the file
    // system tells letter case apart.
    const QByteArray other = "  <ScanWorld name=\"S\" dir=\"Unit1\"/>\n";
    tree.WriteFile(QStringLiteral("src/swlocation.xml"), other);

    EXPECT_TRUE(dialog.UpdateScanWorldLocations());
    EXPECT_EQ(Written(), kHead + Line("S", "Unit1", "1.000, 2.000, 3.000") + kTail);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("src/swlocation.xml")), other);
}

TEST_F(ScanWorldFileTest, FailedInputCheckEndsTheStepBeforeAnythingIsWritten)
{
    WriteSite(QStringLiteral("Unit1"), SiteDocument("1", "2", "3", ScanMeta("S")));
    dialog.m_strPackageFolder.clear();
    // Set beforehand so that the check below proves the failed step resets the flag, not merely
    // that it was never set.
    dialog.m_bScanWorldInputsChecked = true;

    EXPECT_FALSE(dialog.UpdateScanWorldLocations());
    EXPECT_FALSE(dialog.m_bScanWorldInputsChecked);
    EXPECT_FALSE(tree.Exists(QStringLiteral("src/SWLocation.xml")));
    EXPECT_EQ(host.MessageTexts(), QStringList{QStringLiteral("Please select a package folder.")});
}

} // namespace
