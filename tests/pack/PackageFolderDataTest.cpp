// Filling the package folder: the choice of the shared data folder beside entries of the same
// name, and which copied folders count as packaged sites in each mode.
#include "PackFixture.h"

#include "platform/PathRules.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// Calls CreatePackageFolderData on its own, without the input checks that come before it in a full
// run, so ArrangeSource has to supply what those checks would leave: the fields, the site count,
// the mode and an existing package folder.
class PackageFolderDataTest : public PackTest {
protected:
    // Source "src" with one site; the package folder made as the input checks leave it:
    // "out" itself, or in Global mode "out/Package/src". Returns the package folder.
    QString ArrangeSource(bool global = false)
    {
        // Unit1 gets both marker files, so it counts as a site in either mode.
        WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
        SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
        dlg.m_nSiteCount = 1;
        dlg.m_bGlobal = global;
        packageFolder = global ? QStringLiteral("out/Package/src") : QStringLiteral("out");
        return tree.MakeFolder(packageFolder);
    }

    // A path inside the package folder, relative to the tree.
    QString InPackage(const QString& relative) const
    {
        // Valid after ArrangeSource, which sets packageFolder; before that the result would start
        // with a slash.
        return packageFolder + QLatin1Char('/') + relative;
    }

    // Relative to the tree, unlike the absolute path ArrangeSource returns. The latest call
    // decides it, which matters where one test arranges both modes.
    QString packageFolder;
};

struct SharedDataCase {
    // Used as the test name, so letters, digits and underscores.
    const char* name;
    bool global;
    // Adds the competing entries to the source; left empty when the row needs none.
    std::function<void(TempTree&)> arrangeSource;
    QString expectedName;
};

class SharedDataNameTest : public PackageFolderDataTest,
                           public ::testing::WithParamInterface<SharedDataCase> {};

TEST_P(SharedDataNameTest, SharedDataFolderIsTheFirstFreeNameOrTheCopiedOne)
{
    const SharedDataCase& c = GetParam();
    const QString package = ArrangeSource(c.global);
    // Calling an empty std::function throws std::bad_function_call, so rows without an arrangement
    // are skipped here.
    if (c.arrangeSource)
        c.arrangeSource(tree);

    EXPECT_TRUE(dlg.CreatePackageFolderData());
    EXPECT_TRUE(host.messages.isEmpty());
    // The test filled in just the fields, so this path is the work of the call: "out" stays as it
    // is, while Global mode turns it into "out/Package/src".
    EXPECT_EQ(dlg.m_strPackageFolder, package);
    EXPECT_EQ(dlg.m_strSharedDataName, c.expectedName);
    EXPECT_EQ(dlg.m_strSharedDataFolder, JoinPath(package, c.expectedName));
    EXPECT_TRUE(tree.Exists(InPackage(c.expectedName)));
}

// The file inside makes the folder non-empty, and its content later shows whether the copy was
// left untouched.
void SourceFolder(TempTree& t, const char* name)
{
    t.WriteFile(QStringLiteral("src/") + QLatin1String(name) + QStringLiteral("/kept.txt"), "kept");
}

// Ordinary mode tries SharedData, SharedData_1, SharedData_2 and so on until a name is free, and a
// file blocks a name just as a folder does. Global mode keeps SharedData whatever is there.
INSTANTIATE_TEST_SUITE_P(
    Names, SharedDataNameTest,
    ::testing::Values(
        SharedDataCase{"no_entry_of_that_name", false, {}, QStringLiteral("SharedData")},
        SharedDataCase{"folder_SharedData_in_source", false,
                       [](TempTree& t) { SourceFolder(t, "SharedData"); },
                       QStringLiteral("SharedData_1")},
        SharedDataCase{"folders_SharedData_and_SharedData_1_in_source", false,
                       [](TempTree& t) {
                           // Two names are taken, so the number has to go on to 2 instead of
                           // stopping after one try.
                           SourceFolder(t, "SharedData");
                           SourceFolder(t, "SharedData_1");
                       },
                       QStringLiteral("SharedData_2")},
        SharedDataCase{"file_SharedData_in_source", false,
                       [](TempTree& t) { t.WriteFile(QStringLiteral("src/SharedData"), "a file"); },
                       QStringLiteral("SharedData_1")},
        SharedDataCase{"global_no_entry_of_that_name", true, {}, QStringLiteral("SharedData")},
        SharedDataCase{"global_reuses_copied_folder", true,
                       [](TempTree& t) { SourceFolder(t, "SharedData"); },
                       QStringLiteral("SharedData")},
        SharedDataCase{"global_takes_copied_file", true,
                       [](TempTree& t) { t.WriteFile(QStringLiteral("src/SharedData"), "a file"); },
                       QStringLiteral("SharedData")}),
    [](const ::testing::TestParamInfo<SharedDataCase>& info) { return std::string(info.param.name); });

// Mixes the two kinds of obstacle, a folder and then a file, so the third name is chosen.
TEST_F(PackageFolderDataTest, CopiedEntriesOfTheSameNameAreLeftAsTheyAre)
{
    ArrangeSource();
    SourceFolder(tree, "SharedData");
    tree.WriteFile(QStringLiteral("src/SharedData_1"), "a file");

    EXPECT_TRUE(dlg.CreatePackageFolderData());
    EXPECT_EQ(dlg.m_strSharedDataName, QStringLiteral("SharedData_2"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/SharedData/kept.txt")), QByteArray("kept"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/SharedData_1")), QByteArray("a file"));
    // Empty means that nothing from the copied SharedData was moved or merged into the new folder.
    EXPECT_TRUE(QDir(tree.Path(QStringLiteral("out/SharedData_2"))).isEmpty());
}

// No folder is made in this case, yet the step succeeds and the file keeps its content.
TEST_F(PackageFolderDataTest, GlobalModeTakesAFileNamedSharedDataAsItIs)
{
    ArrangeSource(true);
    tree.WriteFile(QStringLiteral("src/SharedData"), "a file");

    EXPECT_TRUE(dlg.CreatePackageFolderData());
    EXPECT_EQ(tree.ReadFile(InPackage(QStringLiteral("SharedData"))), QByteArray("a file"));
}

// ViewerOnly has one marker, WrongCase has both but one in the wrong letter case, and Docs has
// none. Ordinary mode accepts Unit1 alone; Global mode adds ViewerOnly, so Vantora.xml is enough
// there, but its case still counts.
TEST_F(PackageFolderDataTest, SitesNeedBothMarkersOnlyInOrdinaryMode)
{
    ArrangeSource();
    tree.WriteFile(QStringLiteral("src/ViewerOnly/Vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/WrongCase/vantora.xml"), "<Vantora/>");
    tree.WriteFile(QStringLiteral("src/WrongCase/CubeMapMeta.xml"), "<m/>");
    tree.WriteFile(QStringLiteral("src/Docs/a.txt"), "a");
    const QString out = tree.Path(QStringLiteral("out"));

    EXPECT_TRUE(dlg.CreatePackageFolderData());
    EXPECT_EQ(dlg.m_arrSiteFolders, QStringList{JoinPath(out, QStringLiteral("Unit1"))});

    // The same dialog runs a second time on the same source. The expected list holds no path from
    // the first run, so the site list must be rebuilt and not appended to.
    const QString globalPackage = ArrangeSource(true);
    EXPECT_TRUE(dlg.CreatePackageFolderData());
    QStringList sites = dlg.m_arrSiteFolders;
    // Sorted because the check is about which sites are found, not about the order in which the
    // folders are listed.
    sites.sort();
    EXPECT_EQ(sites, (QStringList{JoinPath(globalPackage, QStringLiteral("Unit1")),
                                  JoinPath(globalPackage, QStringLiteral("ViewerOnly"))}));
}

// The source field is replaced by a bare name after the arrangement. The package folder staying
// empty shows that the step gives up before copying anything.
TEST_F(PackageFolderDataTest, SourcePathWithoutSeparatorFailsSilently)
{
    ArrangeSource();
    SetFields(QStringLiteral("src"), tree.Path(QStringLiteral("out")));

    EXPECT_FALSE(dlg.CreatePackageFolderData());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(QDir(tree.Path(QStringLiteral("out"))).isEmpty());
}

// ArrangeSource is not used here, since it would add Unit1 and with it a valid site.
TEST_F(PackageFolderDataTest, NoPackagedSiteFailsSilently)
{
    tree.WriteFile(QStringLiteral("src/Docs/a.txt"), "a");
    tree.MakeFolder(QStringLiteral("out"));
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    EXPECT_FALSE(dlg.CreatePackageFolderData());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(dlg.m_arrSiteFolders.isEmpty());
}

// Unlike the two failures above, this one is shown to the user, in a single message.
TEST_F(PackageFolderDataTest, FailedCopyIsReported)
{
    ArrangeSource();
    tree.MakeFolder(QStringLiteral("out/Unit1/Vantora.xml"));  // a folder where a file must go

    EXPECT_FALSE(dlg.CreatePackageFolderData());
    // The package's file that could not be written, and why, below the message.
    EXPECT_EQ(Texts(), QStringList{Text(IDS_COPY_DATA_FAILED) + QStringLiteral("\nCannot write ")
                                   + tree.Path(QStringLiteral("out/Unit1/Vantora.xml"))
                                   + QStringLiteral(": Is a directory")});
    EXPECT_EQ(host.messages[0].caption, kCaptionError);
}

} // namespace
