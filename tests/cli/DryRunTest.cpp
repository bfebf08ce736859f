// The dry run: it finds what a run would find (sites, copy, linked files and their stored
// names), ends with the status a run would end with, and changes nothing anywhere.
#include "CliFixture.h"

#include "common/TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <quazip/quazip.h>

#include <functional>

namespace {

// The GUID is also the name of the file the tests write this into, under data/Vantora, which makes
// it Unit1's markup in place of the one in the site's folder. The two links are ordered on
// purpose: gate.jpg is found and lost.pdf is not, so a run logs one error, and tests read the
// links by position.
const QString kStoredMarkup = QStringLiteral(
    "<?xml version=\"1.0\"?>\n<mv:Markups>\n"
    "  <mv:GUID>3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F</mv:GUID>\n"
    "  <mv:Markup><mv:Url>..\\Docs\\gate.jpg</mv:Url></mv:Markup>\n"
    "  <mv:Markup><mv:Url>..\\Docs\\lost.pdf</mv:Url></mv:Markup>\n"
    "</mv:Markups>\n");

// Adds nothing to the fixture; it gives these tests a suite name of their own and a base for the
// fixtures below that arrange more.
class DryRunTest : public CliFixture {};

// The stored names of the linked files that the report says a run would gather.
QStringList StoredNames(const QJsonObject& report)
{
    // Collects each name once, so two links stored under one name count as the single file in
    // SharedData. Only the "sites" part of the report is read: files linked from GeoTags.xml are
    // listed under "geoTags" and do not show up here.
    QStringList names;
    for (const QJsonValue& site : report.value(QStringLiteral("sites")).toArray()) {
        for (const QJsonValue& link : site.toObject().value(QStringLiteral("linkedFiles")).toArray()) {
            // A link whose file is missing has null as its stored name, which toString() turns
            // into an empty string; the test below drops it.
            const QString name = link.toObject().value(QStringLiteral("storedName")).toString();
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    // Sorting makes the result independent of the order of sites and links. The order is by
    // character code, capitals first, and lists compared with the result must follow it: "Pump
    // P-7.jpg", "Pump manual.txt", then "photo.jpg".
    names.sort();
    return names;
}

TEST_F(DryRunTest, FindsSitesAndLinkedFilesOfTheSampleAndChangesNothing)
{
    // Taken before the run and of the whole tree, which holds the source, the package location and
    // the markup store, so a write to any of them shows up in the comparison.
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), Out()}),
              kExitPacked)
        << m_output.toStdString();

    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    // Questions are written to the error output. With nothing at the package location there is
    // none to ask, so it stays empty even without --yes.
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.toStdString();
    const QJsonObject report = OutputJson();
    EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(report.value(QStringLiteral("packageFolderAction")).toString(), QStringLiteral("create"));
    const QJsonArray sites = report.value(QStringLiteral("sites")).toArray();
    ASSERT_EQ(sites.size(), 2);
    QStringList siteNames;
    for (const QJsonValue& site : sites)
        siteNames.append(site.toObject().value(QStringLiteral("name")).toString());
    // The order in which sites are reported is not part of what is tested.
    siteNames.sort();
    EXPECT_EQ(siteNames, (QStringList{QStringLiteral("Unit1"), QStringLiteral("Unit2")}));
    EXPECT_EQ(StoredNames(report),
              (QStringList{QStringLiteral("Pump P-7.jpg"), QStringLiteral("Pump manual.txt"),
                           QStringLiteral("Valve V-101 datasheet.txt"), QStringLiteral("photo.jpg")}));
    const QJsonObject copy = report.value(QStringLiteral("copy")).toObject();
    // Counts the sample's own files, so adding a file to the sample changes this number and the
    // two counts of the Global test.
    EXPECT_EQ(copy.value(QStringLiteral("files")).toInt(), 32);
    // Read as doubles because JSON numbers are doubles and toInt() gives 0 for a value beyond the
    // int range, which the free space of a disk easily is.
    EXPECT_GT(report.value(QStringLiteral("space")).toObject().value(QStringLiteral("free")).toDouble(),
              copy.value(QStringLiteral("bytes")).toDouble());
}

TEST_F(DryRunTest, GlobalDryRunWritesNoScanWorldFileAndSplitsTheCopy)
{
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--global"), QStringLiteral("--json"),
                   Sample(), Out()}),
              kExitPacked)
        << m_output.toStdString();

    // A Global run writes SWLocation.xml into the source itself, so here the comparison also shows
    // that the dry run held back that write.
    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    const QJsonObject report = OutputJson();
    // Tells what a run would do: the value is true although the snapshots have just shown that
    // nothing was written.
    EXPECT_TRUE(report.value(QStringLiteral("scanWorldLocationsWritten")).toBool());
    EXPECT_EQ(report.value(QStringLiteral("archive")).toString(),
              QDir::toNativeSeparators(Out() + QStringLiteral("/Archive/Plant.zpk")));
    EXPECT_EQ(report.value(QStringLiteral("packageFolder")).toString(),
              QDir::toNativeSeparators(Out() + QStringLiteral("/Package/Plant")));
    // Pages, style sheets, scripts, image folders, full-size images and small tiles stay out;
    // the SWLocation.xml the run writes into the source goes in.
    const QJsonObject copy = report.value(QStringLiteral("copy")).toObject();
    // The two counts tie up with the ordinary package: of its 32 files 16 are left out, and the
    // SWLocation.xml still to be written adds one, 32 - 16 + 1 = 17.
    const QJsonObject leftOut = report.value(QStringLiteral("leftOut")).toObject();
    EXPECT_EQ(copy.value(QStringLiteral("files")).toInt(), 17);
    EXPECT_EQ(leftOut.value(QStringLiteral("files")).toInt(), 16);
    // The same names as in the ordinary package. The gate.jpg that the geotags link is not among
    // them, since StoredNames() does not read that part of the report; the next test does.
    EXPECT_EQ(StoredNames(report),
              (QStringList{QStringLiteral("Pump P-7.jpg"), QStringLiteral("Pump manual.txt"),
                           QStringLiteral("Valve V-101 datasheet.txt"), QStringLiteral("photo.jpg")}));
}

// A Global run gathers the files its geotags link after those of the sites' markups: the dry
// run lists them as the archive then holds them, and leaves the web address alone.
TEST_F(DryRunTest, GlobalDryRunListsTheGeoTagLinksAsTheRunGathersThem)
{
    // The report names the copy of GeoTags.xml in the package folder, not the one in the source,
    // although a dry run never makes that copy.
    const QString geoTags = QDir::toNativeSeparators(Out() + QStringLiteral("/Package/Plant/GeoTags.xml"));
    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--global"), Sample(), Out()}), kExitPacked)
        << m_output.toStdString();
    // The line break in front ties the heading to the start of a line, and the single string
    // requires the link to follow directly below it.
    EXPECT_TRUE(m_output.contains(QStringLiteral("\nLinked files of GeoTags.xml: ") + geoTags
                                  + QStringLiteral("\n  found   ..\\Docs\\gate.jpg  ->  stored as gate.jpg\n")))
        << m_output.toStdString();

    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--global"), QStringLiteral("--json"),
                   Sample(), Out()}),
              kExitPacked);
    const QJsonObject report = OutputJson().value(QStringLiteral("geoTags")).toObject();
    EXPECT_EQ(report.value(QStringLiteral("file")).toString(), geoTags);
    const QJsonArray links = report.value(QStringLiteral("linkedFiles")).toArray();
    // One entry means that the web address is not listed at all; listed as missing, it would make
    // two.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).toObject().value(QStringLiteral("storedName")).toString(), QStringLiteral("gate.jpg"));

    // The real run comes last because it fills the package location. The dry runs before it left
    // that untouched, so it has nothing to ask and needs no --yes.
    ASSERT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    QuaZip zip(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    // Paths in the archive start with the name of the source folder, so the gathered files lie in
    // Plant/SharedData.
    EXPECT_TRUE(zip.getFileNameList().contains(QStringLiteral("Plant/SharedData/gate.jpg")))
        << zip.getFileNameList().join('\n').toStdString();
}

// Unit1's stored markup links a photo.jpg of the Library; Unit2's markup links the different
// Docs/photo.jpg.
class SameNameDryRunTest : public DryRunTest {
protected:
    // The override takes the place of the inherited set-up, so it calls that first and then adds
    // its own files to the tree.
    void SetUp() override
    {
        DryRunTest::SetUp();
        m_tree.WriteFile(QStringLiteral("Library/photo.jpg"), "the library's photo");
        // Named after the GUID of Unit1, so this markup is read in place of the site's own. From
        // Plant/Unit1 the link climbs two folders to the top of the tree and ends at
        // Library/photo.jpg.
        m_tree.WriteFile(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml"),
                         "<?xml version=\"1.0\"?>\n<mv:Markups>\n"
                         "  <mv:GUID>3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F</mv:GUID>\n"
                         "  <mv:Markup><mv:Url>..\\..\\Library\\photo.jpg</mv:Url></mv:Markup>\n"
                         "</mv:Markups>\n");
    }

    // The "replacedBy" of every linked file named photo.jpg, by the path it was looked up as.
    QMap<QString, QJsonValue> PhotoReplacements() const
    {
        // Reads the output of the latest run, so it has to be called after a run with --json and
        // before the next one. Keyed by path, a file linked by several sites gives one entry, the
        // last one read.
        QMap<QString, QJsonValue> replacements;
        for (const QJsonValue& site : OutputJson().value(QStringLiteral("sites")).toArray()) {
            for (const QJsonValue& value : site.toObject().value(QStringLiteral("linkedFiles")).toArray()) {
                const QJsonObject link = value.toObject();
                const QString path = link.value(QStringLiteral("path")).toString();
                // Matches the path looked up and not the stored name, because the stored name may
                // be numbered: the second file can become "photo (1).jpg".
                if (path.endsWith(QStringLiteral("photo.jpg")))
                    replacements.insert(path, link.value(QStringLiteral("replacedBy")));
            }
        }
        return replacements;
    }
};

TEST_F(SameNameDryRunTest, OrdinaryPackageNumbersTheLaterFileAndReplacesNothing)
{
    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), Out()}),
              kExitPacked);
    // An ordinary package keeps both files by numbering the second one, which is why no link ends
    // up showing another file.
    EXPECT_TRUE(StoredNames(OutputJson()).contains(QStringLiteral("photo (1).jpg")));
    const QMap<QString, QJsonValue> replacements = PhotoReplacements();
    ASSERT_EQ(replacements.size(), 2);
    // isNull() is true for a JSON null but not for a key that is absent, so the report must write
    // "replacedBy" even when nothing is replaced.
    for (const QJsonValue& replacedBy : replacements)
        EXPECT_TRUE(replacedBy.isNull());
}

TEST_F(SameNameDryRunTest, GlobalPackageSaysWhichLinkShowsTheOtherFileAsTheRunThenLogs)
{
    const QString libraryPhoto = QDir::toNativeSeparators(m_tree.Path(QStringLiteral("Library/photo.jpg")));
    const QString docsPhoto = QDir::toNativeSeparators(m_tree.Path(QStringLiteral("Plant/Docs/photo.jpg")));
    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--global"), QStringLiteral("--json"),
                   Sample(), Out()}),
              kExitPacked);
    // Read at this point because the text run further down overwrites the output it is taken from.
    const QMap<QString, QJsonValue> replacements = PhotoReplacements();
    // A QMap gives its keys sorted, so Library comes before Plant. The check must stop the test
    // when a path is missing, since value() would then return a null and the missing file would
    // pass for the one that is held.
    ASSERT_EQ(replacements.keys(), (QStringList{libraryPhoto, docsPhoto}));
    // Exactly one of the two is held; the link to the other shows it instead of its own.
    const bool libraryHeld = replacements.value(libraryPhoto).isNull();
    // The test does not fix which file wins; it takes the holder from the report and then checks
    // both sides. If neither were replaced, the Library photo would count as holder and the empty
    // "replacedBy" of the other would fail; if both were, the holder's own null check would fail.
    const QString holder = libraryHeld ? libraryPhoto : docsPhoto;
    const QString replaced = libraryHeld ? docsPhoto : libraryPhoto;
    EXPECT_TRUE(replacements.value(holder).isNull());
    EXPECT_EQ(replacements.value(replaced).toString(), holder);

    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--global"), Sample(), Out()}),
              kExitPacked);
    // The line break at the end makes the holder's path match in full, with nothing after it.
    EXPECT_TRUE(m_output.contains(QStringLiteral("  ->  stored as photo.jpg, replaced by ") + holder + '\n'))
        << m_output.toStdString();

    // The run holds the file the dry run named, and its log says so.
    ASSERT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    // The log names the file that was kept first and the one it stands in for second. It is a
    // warning, so the run still ends with kExitPacked.
    EXPECT_TRUE(m_tree.ReadFile(QStringLiteral("out/PackLog.txt"))
                    .contains((QStringLiteral("Warning: ") + holder + QStringLiteral(" replaced ") + replaced)
                                  .toUtf8()));
}

TEST_F(DryRunTest, ForeseesTheStoredMarkupAndTheFilesThatTheRunThenGathers)
{
    m_tree.WriteFile(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml"),
                     kStoredMarkup.toUtf8());

    // A missing linked file does not stop a run but counts as an error, and the dry run already
    // returns the status for that.
    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), Out()}),
              kExitPackedWithErrors);
    const QJsonObject report = OutputJson();
    EXPECT_EQ(report.value(QStringLiteral("errors")).toArray().size(), 1);
    // Stays false if no site named Unit1 is in the report, so the check after the loop also fails
    // when the loop skipped every site.
    bool storeSeen = false;
    for (const QJsonValue& value : report.value(QStringLiteral("sites")).toArray()) {
        const QJsonObject site = value.toObject();
        if (site.value(QStringLiteral("name")).toString() != QLatin1String("Unit1"))
            continue;
        storeSeen = site.value(QStringLiteral("markupFromStore")).toBool();
        const QJsonArray links = site.value(QStringLiteral("linkedFiles")).toArray();
        // Exactly the two links of kStoredMarkup, in its order; the links of the markup in the
        // site's folder are not mixed in.
        ASSERT_EQ(links.size(), 2);
        EXPECT_TRUE(links.at(0).toObject().value(QStringLiteral("found")).toBool());
        const QJsonObject lost = links.at(1).toObject();
        EXPECT_FALSE(lost.value(QStringLiteral("found")).toBool());
        // The link is reported as the markup writes it, with backslashes and relative, not as the
        // path it was looked up as.
        EXPECT_EQ(lost.value(QStringLiteral("link")).toString(), QStringLiteral("..\\Docs\\lost.pdf"));
        EXPECT_TRUE(lost.value(QStringLiteral("storedName")).isNull());
    }
    EXPECT_TRUE(storeSeen);

    // The run that follows logs the one error and gathers exactly the files foreseen.
    ASSERT_EQ(Run({Sample(), Out()}), kExitPackedWithErrors) << m_errors.toStdString();
    // An ordinary package has SharedData directly in the package location, with no Package or
    // Archive level as in a Global one.
    QStringList gathered = QDir(m_tree.Path(QStringLiteral("out/SharedData"))).entryList(QDir::Files);
    // QDir sorts names without regard to case by default, which would put "photo.jpg" before "Pump
    // manual.txt". Sorting again gives the order that StoredNames() uses.
    gathered.sort();
    EXPECT_EQ(gathered, StoredNames(report));
}

TEST_F(DryRunTest, TextReportNamesTheMissingLinkAsWrittenAndItsMarkup)
{
    m_tree.WriteFile(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml"),
                     kStoredMarkup.toUtf8());
    EXPECT_EQ(Run({QStringLiteral("--dry-run"), Sample(), Out()}), kExitPackedWithErrors);
    EXPECT_TRUE(m_output.contains(QStringLiteral("MISSING ..\\Docs\\lost.pdf"))) << m_output.toStdString();
    // The report points to the file in the store, since that is the markup holding the broken
    // link.
    EXPECT_TRUE(m_output.contains(m_tree.Path(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml"))));
    // "found" is padded to the width of "MISSING" so that the links line up; the spaces are part
    // of the expected text.
    EXPECT_TRUE(m_output.contains(QStringLiteral("found   ..\\Docs\\gate.jpg  ->  stored as gate.jpg")))
        << m_output.toStdString();
    // Counted words and grouped numbers: "1 error", "1,234 bytes".
    EXPECT_TRUE(m_output.contains(QStringLiteral("Verdict: a run would succeed and log 1 error.")));
    // A pattern, so the test does not depend on the sample's exact size. The group with the comma
    // must occur at least once: "12,345 bytes" matches, while "12345 bytes" and "999 bytes" do
    // not.
    EXPECT_TRUE(m_output.contains(QRegularExpression(
        QStringLiteral("\nTo copy: +[0-9]+ files, [0-9.]+ KiB \\([0-9]{1,3}(,[0-9]{3})+ bytes\\)\n"))))
        << m_output.toStdString();
}

#ifndef Q_OS_WIN
// What the recipient would get from outside the source and the names Windows cannot take are
// listed each under a heading of their own (in the JSON in lists of their own, and among the
// warnings), never twice in the text.
TEST_F(DryRunTest, ListsLinksFromOutsideAndNamesWindowsCannotTakeUnderTheirOwnHeadings)
{
    m_tree.WriteFile(QStringLiteral("Private/key.pem"), "secret");
    // Without the link there would be nothing to report, so the test stops here if the system
    // refuses to make it.
    ASSERT_TRUE(QFile::link(m_tree.Path(QStringLiteral("Private/key.pem")),
                            m_tree.Path(QStringLiteral("Plant/Docs/key.pem"))));
    // Windows cannot create a name with '|', so this test is built for the other systems only.
    m_tree.WriteFile(QStringLiteral("Plant/Docs/a|b.txt"), "bar");
    // The link's own path is given as it stands, but its target is fully resolved.
    // canonicalFilePath() is needed for the second, because the temporary folder may itself be
    // reached through a link.
    const QString outside = QStringLiteral("Warning: copied from outside the source folder: ")
                            + m_tree.Path(QStringLiteral("Plant/Docs/key.pem")) + QStringLiteral(" -> ")
                            + QFileInfo(m_tree.Path(QStringLiteral("Private/key.pem"))).canonicalFilePath();
    const QString name = QStringLiteral("Warning: ") + m_tree.Path(QStringLiteral("Plant/Docs/a|b.txt"))
                         + QStringLiteral(": name not valid on Windows");

    Run({QStringLiteral("--dry-run"), Sample(), Out()});
    // Copied because the JSON run that follows replaces the output.
    const QString text = m_output;
    Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), Out()});
    const QJsonObject report = OutputJson();

    EXPECT_TRUE(text.contains(QStringLiteral("Links to outside the source folder (copied as their content):\n  ")
                              + outside + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Names Windows cannot take as they are:\n  ") + name
                              + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_EQ(text.count(outside), 1);
    EXPECT_EQ(text.count(name), 1);
    // Compared as a whole list: the sample has no such link of its own, and the bad name must not
    // be listed here too.
    EXPECT_EQ(report.value(QStringLiteral("outsideLinks")).toArray(), QJsonArray{outside});
    EXPECT_EQ(report.value(QStringLiteral("windowsNames")).toArray(), QJsonArray{name});
    const QJsonArray warnings = report.value(QStringLiteral("warnings")).toArray();
    EXPECT_TRUE(warnings.contains(outside));
    EXPECT_TRUE(warnings.contains(name));
}
#endif

// One way to make a run refuse, as a change to a sample that would otherwise pack. The options go
// in front of the fixed arguments.
struct RefusalCase {
    const char* name;
    std::function<void(TempTree&)> prepare;
    QStringList options;
    const char* reason;              // a part of the reason given
    // The default lets a row leave the location out; only the row that puts the package inside the
    // source sets it.
    const char* package = "out";     // the package location, in the tree
};

class DryRunRefusalTest : public CliFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DryRunRefusalTest, SaysWhyARunWouldBeRefusedAndChangesNothing)
{
    // Must come before the snapshot, or the changes the row itself makes would look like changes
    // made by the dry run.
    GetParam().prepare(m_tree);
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    QStringList arguments = GetParam().options;
    arguments << QStringLiteral("--dry-run") << QStringLiteral("--json") << Sample()
              << m_tree.Path(QLatin1String(GetParam().package));
    // A refusal still yields a full JSON report, which is what the checks below read.
    EXPECT_EQ(Run(arguments), kExitRefused);

    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    const QJsonObject report = OutputJson();
    EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("refused"));
    const QStringList refusals =
        report.value(QStringLiteral("refusals")).toVariant().toStringList();
    // Joined first, because a source can be refused for several reasons and the expected one may
    // be any of them.
    EXPECT_TRUE(refusals.join(QLatin1Char('\n')).contains(QLatin1String(GetParam().reason)))
        << refusals.join(QLatin1Char('\n')).toStdString();
}

// The row names become part of the test names, so they may hold only letters, digits and
// underscores, and no two may be equal.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DryRunRefusalTest,
    ::testing::Values(
        RefusalCase{"no_sites",
                    [](TempTree& tree) {
                        // Both sites have to go: with one left there would still be something to
                        // pack.
                        QDir(tree.Path(QStringLiteral("Plant/Unit1"))).removeRecursively();
                        QDir(tree.Path(QStringLiteral("Plant/Unit2"))).removeRecursively();
                    },
                    {}, "No Vantora data found"},
        RefusalCase{"package_not_empty_without_yes",
                    [](TempTree& tree) { tree.WriteFile(QStringLiteral("out/old.txt"), "earlier work"); },
                    {}, "answered Yes"},
        RefusalCase{"package_inside_source",
                    [](TempTree&) {}, {}, "can not be the source folder", "Plant/out"},
        RefusalCase{"global_without_site_map",
                    [](TempTree& tree) { QFile::remove(tree.Path(QStringLiteral("Plant/SiteMap.png"))); },
                    {QStringLiteral("--global")}, "SiteMap.png"},
        RefusalCase{"package_is_a_file",
                    [](TempTree& tree) { tree.WriteFile(QStringLiteral("out"), "x"); },
                    {}, "cannot be read as a folder"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(DryRunTest, QuestionsAreListedAndYesLetsTheRunEmptyThePackage)
{
    // The same file that makes the run refuse in the row package_not_empty_without_yes; here --yes
    // is the only difference.
    m_tree.WriteFile(QStringLiteral("out/old.txt"), "earlier work");
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--yes"), QStringLiteral("--json"),
                   Sample(), Out()}),
              kExitPacked);

    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    const QJsonObject report = OutputJson();
    EXPECT_EQ(report.value(QStringLiteral("packageFolderAction")).toString(), QStringLiteral("empty"));
    const QJsonArray questions = report.value(QStringLiteral("questions")).toArray();
    // The count is checked first because the questions are then read by position. Only the start
    // of the first is compared, as its text goes on after the line break.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions.at(0).toObject().value(QStringLiteral("text")).toString().startsWith(
        QStringLiteral("The package folder is not empty!\n")));
    // The answer comes from --yes, and the report records it with the question.
    EXPECT_EQ(questions.at(1).toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("yes"));
}

// What a run would do with what it finds where it writes: an archive it replaces (with or
// without asking first) and the earlier package in an ordinary package folder.
class EarlierResultDryRunTest;

// The row holds a function that takes the fixture, and the fixture takes the row as its parameter
// type. The forward declaration above breaks this circle; a reference to the undefined class is
// enough here.
struct EarlierResultCase {
    const char* name;
    bool global;
    std::function<void(EarlierResultDryRunTest&)> arrange;
    const char* jsonKey;
    const char* jsonValue;
    const char* textLine;  // %1: the archive
    int exitStatus;        // of the dry run without --yes
};

// The lambdas in the rows are not members of the fixture, so they reach the run and the tree
// through the public methods.
class EarlierResultDryRunTest : public DryRunTest,
                                public ::testing::WithParamInterface<EarlierResultCase> {
public:
    // The run the case arranges, before its dry run.
    int RunFirst(const QStringList& arguments)
    {
        return Run(QStringList(arguments) << Sample() << Out());
    }
    TempTree& Tree() { return m_tree; }
};

TEST_P(EarlierResultDryRunTest, SaysWhatHappensToItAndWhetherARunAsks)
{
    const EarlierResultCase& row = GetParam();
    // May make a real run into the same package location, so it has to come before the dry runs
    // that report on what is there.
    row.arrange(*this);
    const QString archive = m_tree.Path(QStringLiteral("out/Archive/Plant.zpk"));
    QStringList options{QStringLiteral("--dry-run")};
    if (row.global)
        options << QStringLiteral("--global");

    // Without --yes the status shows whether a run would have to ask: an unanswered question ends
    // in kExitRefused, so an archive made from this source gives kExitPacked and a foreign one
    // kExitRefused.
    ASSERT_EQ(Run(QStringList(options) << Sample() << Out()), row.exitStatus) << m_output.toStdString();
    // Only the archive rows have a %1 to fill. The line break makes the expected text match up to
    // the end of its line.
    EXPECT_TRUE(m_output.contains(QString::fromUtf8(row.textLine).arg(archive) + '\n'))
        << m_output.toStdString();

    // With --yes every row must end in kExitPacked, including those that were refused a moment
    // ago.
    ASSERT_EQ(Run(QStringList(options) << QStringLiteral("--json") << QStringLiteral("--yes") << Sample()
                                       << Out()),
              kExitPacked)
        << m_output.toStdString();
    const QJsonObject report = OutputJson();
    EXPECT_EQ(report.value(QString::fromUtf8(row.jsonKey)).toString(), QString::fromUtf8(row.jsonValue));
    // The full text of the question, so a change of its wording in the program has to be made here
    // as well.
    const QString question = archive + QStringLiteral(
        " already exists and was not made from this source folder. Do you want to replace it?");
    bool asked = false;
    for (const QJsonValue& entry : report.value(QStringLiteral("questions")).toArray())
        asked = asked || entry.toObject().value(QStringLiteral("text")).toString() == question;
    // Checks both directions: the question must be listed for an archive that no run made, and
    // must be absent in every other row.
    EXPECT_EQ(asked, QString::fromUtf8(row.jsonValue) == QStringLiteral("replaceAfterQuestion"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlierResultDryRunTest,
    ::testing::Values(
        EarlierResultCase{"archive_of_this_source", true,
                          [](EarlierResultDryRunTest& t) {
                              ASSERT_EQ(t.RunFirst({QStringLiteral("--global")}), kExitPacked);
                          },
                          "archiveAction", "replace",
                          "                would replace %1 (made from this source folder: without a question)",
                          kExitPacked},
        EarlierResultCase{"archive_no_run_made", true,
                          [](EarlierResultDryRunTest& t) {
                              // Only the place and the name are those of an archive; the content
                              // is plain text that no run wrote.
                              t.Tree().WriteFile(QStringLiteral("out/Archive/Plant.zpk"), "somebody's");
                          },
                          "archiveAction", "replaceAfterQuestion",
                          "                would replace %1 (not made from this source folder: a run asks first)",
                          kExitRefused},
        EarlierResultCase{"no_archive_yet", true, [](EarlierResultDryRunTest&) {}, "archiveAction", "create",
                          "Archive:        %1", kExitPacked},
        EarlierResultCase{"earlier_package_kept_aside", false,
                          [](EarlierResultDryRunTest& t) { ASSERT_EQ(t.RunFirst({}), kExitPacked); },
                          "earlierPackage", "keptAside",
                          "Earlier package: would be kept aside until the new package is complete",
                          kExitRefused},
        // A link in the folder's place cannot keep anything aside: only the link goes.
        EarlierResultCase{"earlier_package_behind_a_link_emptied_first", false,
                          [](EarlierResultDryRunTest& t) {
                              // Writing the file first creates the folder that the link then
                              // points to. The package location thus leads to a folder that is not
                              // empty.
                              TempTree& tree = t.Tree();
                              tree.WriteFile(QStringLiteral("elsewhere/notes.txt"), "kept?");
                              QFile::link(tree.Path(QStringLiteral("elsewhere")), tree.Path(QStringLiteral("out")));
                          },
                          "earlierPackage", "emptiedFirst",
                          "Earlier package: would be emptied first (no room for both, or it cannot be kept aside)",
                          kExitRefused}),
    [](const ::testing::TestParamInfo<EarlierResultCase>& info) { return std::string(info.param.name); });

TEST_F(DryRunTest, BinaryPrintsOneJsonDocumentOnStandardOutput)
{
    const TreeSnapshot before = SnapshotOf(m_tree.Path());
    ASSERT_EQ(RunBinary({QStringLiteral("--dry-run"), QStringLiteral("--global"), QStringLiteral("--json"),
                         Sample(), Out()}),
              kExitPacked)
        << m_errors.toStdString();
    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    EXPECT_EQ(OutputJson().value(QStringLiteral("mode")).toString(), QStringLiteral("global"));
}

TEST_F(DryRunTest, JsonIsAsciiAndKeepsNamesBeyondIt)
{
    // Two of the letters lie beyond ASCII but within Latin-1 and one lies beyond both, so a
    // conversion to either would damage the name.
    const QString package = m_tree.Path(QStringLiteral("Ausgabe Gr\u00F6\u00DFe \u6587"));
    ASSERT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), package}), kExitPacked);
    // Characters from 0x80 up have to appear as JSON escapes. The assertion ends the test at the
    // first bad one, so the output is printed once and not for each character.
    for (const QChar ch : m_output)
        ASSERT_LT(ch.unicode(), 0x80) << m_output.toStdString();
    // Reading the JSON turns the escapes back into characters, and the name must come out
    // unchanged.
    EXPECT_EQ(OutputJson().value(QStringLiteral("packageFolder")).toString(), package);
}

} // namespace
