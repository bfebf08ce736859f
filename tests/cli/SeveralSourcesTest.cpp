// Several sources in one command: each packed in turn into its own package, one result each,
// the worst status for the command, and nothing at all when two of them would overwrite each
// other or one would empty another's source.
#include "CliFixture.h"

#include "common/TreeSnapshot.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace {

// Each kind maps to one expected exit status through StatusOf, while WriteSource builds the folder
// that provokes it. NoSites and Missing end in the same status from different states on disk.
enum class SourceKind {
    Good,        // one site, packed without a problem
    WithErrors,  // its markup links a file that is not there: packed, with an error logged
    NoSites,     // a folder without sites: refused
    Missing,     // no folder at all: refused
};

// The refused kinds break out of the switch to the last return, so every path yields a value. With
// no default label, a compiler that checks enum switches can point here when a kind is added.
int StatusOf(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Good:
        return kExitPacked;
    case SourceKind::WithErrors:
        return kExitPackedWithErrors;
    case SourceKind::NoSites:
    case SourceKind::Missing:
        break;
    }
    return kExitRefused;
}

class SeveralSourcesTest : public CliFixture {
protected:
    // A source folder `name` below "sources" of the given kind.
    QString WriteSource(const QString& name, SourceKind kind)
    {
        // `name` may hold a subfolder: "a/Plant" becomes "sources/a/Plant", which lets two sources
        // share a last folder name.
        const QString folder = QStringLiteral("sources/") + name;
        switch (kind) {
        case SourceKind::Good:
            // The GUID is built from `name`, so sources with different names get different GUIDs,
            // such as "guid-S0" and "guid-S1".
            m_tree.WriteSite(folder + QStringLiteral("/Unit1"), QStringLiteral("guid-") + name);
            break;
        case SourceKind::WithErrors:
            m_tree.WriteSite(folder + QStringLiteral("/Unit1"), QStringLiteral("guid-") + name);
            // The site is complete before this file is added, and the linked PDF is never written.
            // The doubled backslashes put single ones in the file: ..\Docs\missing.pdf.
            m_tree.WriteFile(folder + QStringLiteral("/Unit1/markup.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mv:Markups xmlns:mv=\"urn:brenlow:vantora:markup\">\n"
                             "  <mv:GUID>guid-x</mv:GUID>\n"
                             "  <mv:Markup><mv:Url>..\\Docs\\missing.pdf</mv:Url></mv:Markup>\n"
                             "</mv:Markups>\n");
            break;
        case SourceKind::NoSites:
            // Writing a file is what makes the folder exist, which sets this kind apart from
            // Missing.
            m_tree.WriteFile(folder + QStringLiteral("/notes.txt"), "no sites here");
            break;
        case SourceKind::Missing:
            break;
        }
        // The path is returned for Missing too, where nothing was created, so a test can pass it
        // on the command line like the others.
        return m_tree.Path(folder);
    }

    // A second copy of the sample, beside it, under another name.
    QString SampleCopy(const QString& name)
    {
        namespace fs = std::filesystem;
        // With an error_code the copy reports failure through the expectation below instead of
        // throwing. That expectation is not fatal, so the path is returned even after a failed
        // copy.
        std::error_code error;
        fs::copy(fs::path(Sample().toStdString()), fs::path(m_tree.Path(name).toStdString()),
                 fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
        return m_tree.Path(name);
    }
};

// `kinds` is in command-line order; `status` is what the whole command must return, not any single
// source.
struct WorstStatusCase {
    const char* name;
    std::vector<SourceKind> kinds;
    int status;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the row type. Without it a failing case would be printed as raw bytes.
void PrintTo(const WorstStatusCase& row, std::ostream* os) { *os << row.name; }

class WorstStatusTest : public SeveralSourcesTest,
                        public ::testing::WithParamInterface<WorstStatusCase> {};

TEST_P(WorstStatusTest, EverySourceRunsAndTheCommandEndsWithTheWorstStatus)
{
    QStringList arguments{QStringLiteral("--json")};
    QStringList sources;
    // The index gives each source its folder name, and the checks below rebuild the package name
    // from it: source 1 is "S1" and goes to "out/S1".
    for (size_t i = 0; i < GetParam().kinds.size(); ++i)
        sources.append(WriteSource(QStringLiteral("S%1").arg(i), GetParam().kinds[i]));

    EXPECT_EQ(Run(arguments + sources + QStringList{Out()}), GetParam().status) << m_errors.toStdString();

    const QJsonArray results = OutputJsonList();
    // Fatal, because the loop pairs results with sources by index and would compare the wrong
    // entries if the counts differed.
    ASSERT_EQ(results.size(), sources.size());
    for (int i = 0; i < sources.size(); ++i) {
        const QJsonObject result = results.at(i).toObject();
        const SourceKind kind = GetParam().kinds[size_t(i)];
        EXPECT_EQ(result.value(QStringLiteral("source")).toString(), sources.at(i));
        EXPECT_EQ(result.value(QStringLiteral("exitStatus")).toInt(), StatusOf(kind)) << i;
        const QString package = QStringLiteral("out/S%1").arg(i);
        // This relies on kExitRefused being greater than both packed statuses. A source packed
        // with errors therefore still counts as packed and must have a path and files.
        const bool packed = StatusOf(kind) < kExitRefused;
        // A refused source must give no path: toString() turns an absent or null value into an
        // empty string, which equals QString().
        EXPECT_EQ(result.value(QStringLiteral("path")).toString(),
                  packed ? m_tree.Path(package) : QString());
        // Checked in both directions: the site's file must be there for a packed source and must
        // not be there for a refused one.
        EXPECT_EQ(m_tree.Exists(package + QStringLiteral("/Unit1/Vantora.xml")), packed) << i;
    }
}

// The worst status stands at different positions so that neither the first nor the last result can
// pass for it. In refused_between_good the runs give packed, refused, packed, and the command must
// still return refused.
INSTANTIATE_TEST_SUITE_P(
    Runs, WorstStatusTest,
    ::testing::Values(
        WorstStatusCase{"two_good", {SourceKind::Good, SourceKind::Good}, kExitPacked},
        WorstStatusCase{"errors_last", {SourceKind::Good, SourceKind::WithErrors}, kExitPackedWithErrors},
        WorstStatusCase{"errors_first", {SourceKind::WithErrors, SourceKind::Good}, kExitPackedWithErrors},
        WorstStatusCase{"refused_between_good",
                        {SourceKind::Good, SourceKind::Missing, SourceKind::Good}, kExitRefused},
        WorstStatusCase{"refused_before_errors",
                        {SourceKind::NoSites, SourceKind::WithErrors, SourceKind::Good}, kExitRefused}),
    [](const ::testing::TestParamInfo<WorstStatusCase>& info) { return std::string(info.param.name); });

TEST_F(SeveralSourcesTest, OneResultLineEachAndThePackagesMadeOnStandardOutput)
{
    const QString first = WriteSource(QStringLiteral("First"), SourceKind::Good);
    const QString missing = WriteSource(QStringLiteral("Missing"), SourceKind::Missing);
    const QString third = WriteSource(QStringLiteral("Third"), SourceKind::WithErrors);

    // The refusal of the second source must not stop the third, whose package is expected below.
    EXPECT_EQ(Run({first, missing, third, Out()}), kExitRefused);

    const QString firstPackage = m_tree.Path(QStringLiteral("out/First"));
    const QString thirdPackage = m_tree.Path(QStringLiteral("out/Third"));
    // Standard output holds only package paths, one per line in command order. The refused source
    // adds no line, not even an empty one.
    EXPECT_EQ(m_output, firstPackage + QLatin1Char('\n') + thirdPackage + QLatin1Char('\n'));
    // Keeps only the result lines, in their order, so that other messages in the same stream don't
    // disturb the exact comparison.
    const QStringList results = m_errors.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Result ")));
    // Numbers count every source, refused ones included. The parentheses around the list are
    // needed because the preprocessor would otherwise split the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ(results,
              (QStringList{QStringLiteral("Result 1 of 3: done: ") + first + QStringLiteral(" -> ") + firstPackage,
                           QStringLiteral("Result 2 of 3: refused: ") + missing
                               + QStringLiteral(": Please select a valid Vantora folder."),
                           QStringLiteral("Result 3 of 3: done_with_errors: ") + third + QStringLiteral(" -> ")
                               + thirdPackage + QStringLiteral(": There are some errors during packing!")}))
        << m_errors.toStdString();
    // The messages of each run follow the line that names it.
    EXPECT_LT(m_errors.indexOf(QStringLiteral("Packing 2 of 3: ") + missing),
              m_errors.indexOf(QStringLiteral("Error: Please select a valid Vantora folder.")));
}

TEST_F(SeveralSourcesTest, GlobalRunsPutEveryArchiveIntoTheOneLocation)
{
    // Archives are named after the source folder, so the copy needs a name other than the
    // sample's, or the two would collide as in SameNameTest.
    const QString second = SampleCopy(QStringLiteral("Works"));

    EXPECT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--json"), Sample(), second, Out()}), kExitPacked)
        << m_errors.toStdString();

    const QJsonArray results = OutputJsonList();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).toObject().value(QStringLiteral("path")).toString(),
              m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(results.at(1).toObject().value(QStringLiteral("path")).toString(),
              m_tree.Path(QStringLiteral("out/Archive/Works.zpk")));
    for (const QJsonValue& result : results)
        EXPECT_EQ(result.toObject().value(QStringLiteral("mode")).toString(), QStringLiteral("global"));
    // Comparing the full listing also catches stray files. entryList sorts by name by default, so
    // Plant comes before Works whatever the order of writing.
    EXPECT_EQ(QDir(m_tree.Path(QStringLiteral("out/Archive"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("Plant.zpk"), QStringLiteral("Works.zpk")}));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Plant")));
}

// With one source the package goes straight into the output folder, not into a subfolder named
// after the source, and the JSON is a single object instead of a list.
TEST_F(SeveralSourcesTest, OneSourceKeepsItsSingleDocumentAndItsPackageFolder)
{
    EXPECT_EQ(Run({QStringLiteral("--json"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();

    const QJsonObject result = OutputJson();
    EXPECT_EQ(result.value(QStringLiteral("path")).toString(), Out());
    EXPECT_EQ(result.value(QStringLiteral("source")).toString(), Sample());
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit1/Vantora.xml")));
    EXPECT_FALSE(m_errors.contains(QStringLiteral("Result ")));
}

// Two sources whose packages would take one name.
struct SameNameCase {
    const char* name;
    bool global;
    // Both are paths below "sources"; only their last part decides the package name.
    const char* first;
    const char* second;
};

void PrintTo(const SameNameCase& row, std::ostream* os) { *os << row.name; }

class SameNameTest : public SeveralSourcesTest,
                     public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(SameNameTest, IsRefusedBeforeAnythingRuns)
{
    const QString first = WriteSource(QLatin1String(GetParam().first), SourceKind::Good);
    const QString second = WriteSource(QLatin1String(GetParam().second), SourceKind::Good);
    // Taken after both sources are written, so any later difference comes from the command itself.
    const TreeSnapshot before = SnapshotOf(m_tree.Path());
    QStringList arguments{QStringLiteral("--json"), QStringLiteral("--yes")};
    if (GetParam().global)
        arguments.append(QStringLiteral("--global"));

    EXPECT_EQ(Run(arguments + QStringList{first, second, Out()}), kExitRefused);

    // Equality covers the whole tree: no output folder was made and neither source was changed,
    // although --yes was given.
    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    // The text stops before the target, which lets one expectation serve both the ordinary and the
    // global case.
    const QString expected = first + QStringLiteral(" and ") + second + QStringLiteral(" would both be packed into ");
    EXPECT_TRUE(m_errors.startsWith(QStringLiteral("ferrolo: ") + expected)) << m_errors.toStdString();
    const QJsonArray results = OutputJsonList();
    // One result per argument, not per distinct folder: one_source_twice also yields two.
    ASSERT_EQ(results.size(), 2);
    // Both sources carry the refusal and the same reason, including the first, which would have
    // been fine alone.
    for (const QJsonValue& value : results) {
        const QJsonObject result = value.toObject();
        EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("refused"));
        EXPECT_EQ(result.value(QStringLiteral("exitStatus")).toInt(), kExitRefused);
        EXPECT_TRUE(result.value(QStringLiteral("reason")).toString().startsWith(expected));
    }
}

// letter_case shows that names differing only in case collide, as they would on a file system that
// ignores case. one_source_twice names the same folder in both arguments.
INSTANTIATE_TEST_SUITE_P(
    Sources, SameNameTest,
    ::testing::Values(SameNameCase{"ordinary", false, "a/Plant", "b/Plant"},
                      SameNameCase{"global", true, "a/Plant", "b/Plant"},
                      SameNameCase{"letter_case", false, "a/Plant", "b/PLANT"},
                      SameNameCase{"one_source_twice", false, "a/Plant", "a/Plant"}),
    [](const ::testing::TestParamInfo<SameNameCase>& info) { return std::string(info.param.name); });

TEST_F(SeveralSourcesTest, APackageFolderThatHoldsAnotherSourceIsRefusedBeforeAnythingRuns)
{
    // The second source lies where the first one's package would go: packing the first would
    // empty it.
    const QString inner = m_tree.WriteSite(QStringLiteral("out/Plant/Inner/Unit1"), QStringLiteral("guid-inner"));
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    // The sample would be packed into out/Plant, which contains the second source. Neither --yes
    // nor --force may lift this refusal.
    EXPECT_EQ(Run({QStringLiteral("--yes"), QStringLiteral("--force"), Sample(),
                   m_tree.Path(QStringLiteral("out/Plant/Inner")), Out()}),
              kExitRefused);

    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    EXPECT_TRUE(m_errors.contains(QStringLiteral(" overlaps ") + m_tree.Path(QStringLiteral("out/Plant/Inner"))))
        << m_errors.toStdString();
    EXPECT_TRUE(m_output.isEmpty());
}

TEST_F(SeveralSourcesTest, DryRunReportsEverySourceAndTheRefusalOfTheCommand)
{
    const QString second = WriteSource(QStringLiteral("Second"), SourceKind::Good);

    // A dry run returns the status expected of a real one, yet must not even create the output
    // folder.
    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), second, Out()}), kExitPacked)
        << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out")));
    QJsonArray reports = OutputJsonList();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).toObject().value(QStringLiteral("packageFolder")).toString(),
              m_tree.Path(QStringLiteral("out/Plant")));
    EXPECT_EQ(reports.at(1).toObject().value(QStringLiteral("packageFolder")).toString(),
              m_tree.Path(QStringLiteral("out/Second")));

    // The last part of "b/Second" matches the source written above, so both would go to
    // out/Second. The snapshot follows this write for the same reason as in SameNameTest.
    const QString sameName = WriteSource(QStringLiteral("b/Second"), SourceKind::Good);
    const TreeSnapshot withSameName = SnapshotOf(m_tree.Path());
    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), second, sameName, Out()}), kExitRefused);
    reports = OutputJsonList();
    ASSERT_EQ(reports.size(), 2);
    // The clash belongs to the command as a whole, so each report has to carry it.
    for (const QJsonValue& report : reports) {
        EXPECT_EQ(report.toObject().value(QStringLiteral("verdict")).toString(), QStringLiteral("refused"));
        EXPECT_TRUE(report.toObject().value(QStringLiteral("refusals")).toArray().first().toString().contains(
            QStringLiteral("would both be packed into")));
    }
    EXPECT_EQ(SnapshotOf(m_tree.Path()), withSameName);
}

} // namespace
