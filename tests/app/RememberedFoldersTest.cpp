// The folders remembered from the last successful run, read when the window starts and
// written by SaveSettings, through the settings store in a temporary configuration folder;
// and the package folder that the data exchange forms from the window's fields in Global mode.
#include "WindowFixture.h"

#include "common/TempTree.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Checks how folders travel between the settings store, the dialog's members and the window's
// fields. A restore test writes its values first and then calls MakeWindow, because the stored
// folders are read while the window is being made. In the other direction a test sets the members,
// or fills the fields and calls UpdateData(true), and SaveSettings stores them for Stored to read
// back. Expected paths go through this helper, since folders are compared as plain text and must
// use the platform's separators.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

class RememberedFolders : public WindowTest {
protected:
    TempTree tree;
};

TEST_F(RememberedFolders, StartWithBothFieldsEmptyWhenNothingIsStored)
{
    auto window = MakeWindow();
    EXPECT_TRUE(window->SourceFieldText().isEmpty());
    EXPECT_TRUE(window->PackageFieldText().isEmpty());
    EXPECT_TRUE(window->Dialog().m_strSourceFolder.isEmpty());
    EXPECT_TRUE(window->Dialog().m_strPackageFolder.isEmpty());
}

TEST_F(RememberedFolders, RestoreTheLastStoredValueThatStillExists)
{
    // Values are enumerated by name: a, b, c.
    const QString first = tree.MakeFolder("First");
    const QString second = tree.MakeFolder("Second");
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, "a", first));
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, "b", second));
    // c is the last name but its folder was never made, so the choice falls back to b. a exists as
    // well and still loses, because the last existing value wins, not the first.
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, "c", tree.Path("Gone")));
    ASSERT_TRUE(WriteRegistryValue(kPackageSettingsKey, "a", tree.Path("Gone too")));
    ASSERT_TRUE(WriteRegistryValue(kPackageSettingsKey, "b", first));

    auto window = MakeWindow();
    EXPECT_EQ(window->SourceFieldText(), second);
    EXPECT_EQ(window->PackageFieldText(), first);
    EXPECT_EQ(window->Dialog().m_strSourceFolder, second);
}

TEST_F(RememberedFolders, LeaveADeletedSourceEmptyAndRestoreThePackageAlone)
{
    const QString source = tree.MakeFolder("Source");
    const QString package = tree.MakeFolder("Package location");
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, source));
    ASSERT_TRUE(WriteRegistryValue(kPackageSettingsKey, kSettingsValueName, package));
    // The folder is deleted after its path is stored and before the window reads it; removing it
    // later would test nothing.
    ASSERT_TRUE(QDir(source).removeRecursively());

    auto window = MakeWindow();
    EXPECT_TRUE(window->SourceFieldText().isEmpty());
    EXPECT_EQ(window->PackageFieldText(), package);
}

TEST_F(RememberedFolders, DoNotRestoreAPathEndingInASeparator)
{
    const QString source = tree.MakeFolder("Source");
    // The folder itself exists, so the separator at the end is the one reason left to refuse it.
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName,
                                   source + QDir::separator()));
    auto window = MakeWindow();
    EXPECT_TRUE(window->SourceFieldText().isEmpty());
}

TEST_F(RememberedFolders, RoundTripThroughTheSettingsStore)
{
    const QString source = tree.MakeFolder("Plant");
    const QString package = tree.MakeFolder("Out");
    {
        auto window = MakeWindow();
        window->Dialog().m_strSourceFolder = source;
        window->Dialog().m_strPackageFolder = package;
        window->Dialog().SaveSettings();
    }
    EXPECT_EQ(Stored(kSourceSettingsKey), QStringList{source});
    EXPECT_EQ(Stored(kPackageSettingsKey), QStringList{package});
    EXPECT_TRUE(QFileInfo::exists(ConfigFolder() + "/Brenlow/Vantora.ini"));

    // The first window is gone by now, so what this one shows can only have come from the store.
    auto window = MakeWindow();
    EXPECT_EQ(window->SourceFieldText(), source);
    EXPECT_EQ(window->PackageFieldText(), package);
}

TEST_F(RememberedFolders, ChecksumChoiceIsRememberedWithTheFolders)
{
    EXPECT_FALSE(MakeWindow()->Dialog().m_bWriteChecksums);
    // The order matters: false is also the value with nothing stored, so saving it after true
    // proves that the old choice is overwritten and not merely missing.
    for (const bool choice : {true, false}) {
        {
            auto window = MakeWindow();
            window->Dialog().m_strSourceFolder = tree.MakeFolder("Plant");
            window->Dialog().m_strPackageFolder = tree.MakeFolder("Out");
            window->Dialog().m_bWriteChecksums = choice;
            window->Dialog().SaveSettings();
        }
        EXPECT_EQ(MakeWindow()->Dialog().m_bWriteChecksums, choice);
    }
}

TEST_F(RememberedFolders, RecentFoldersKeepTheNewestTenOnceEach)
{
    auto window = MakeWindow();
    CFerroloDlg& dlg = window->Dialog();
    for (int i = 1; i <= 12; ++i) {
        dlg.m_strSourceFolder = Native(QStringLiteral("/data/site%1").arg(i));
        // i % 2 alternates between two package folders. The last save of the loop, i = 12, uses
        // /out/0, which is why that folder heads the package list below.
        dlg.m_strPackageFolder = Native(QStringLiteral("/out/%1").arg(i % 2));
        dlg.SaveSettings();
    }
    // A folder used again moves to the head instead of standing twice.
    dlg.m_strSourceFolder = Native(QStringLiteral("/data/site5"));
    dlg.SaveSettings();

    QStringList expected{Native(QStringLiteral("/data/site5"))};
    // Twelve saves leave 12 down to 3, as 1 and 2 fall off the end. With site5 moved to the head
    // the order is 5, 12, 11, 10, 9, 8, 7, 6, 4, 3: ten entries, so the cut below removes nothing.
    for (int i = 12; i >= 3; --i) {
        if (i != 5)
            expected.append(Native(QStringLiteral("/data/site%1").arg(i)));
    }
    expected = expected.mid(0, 10);
    EXPECT_EQ(dlg.RecentSourceFolders(), expected);
    EXPECT_EQ(dlg.RecentPackageFolders(),
              (QStringList{Native(QStringLiteral("/out/0")), Native(QStringLiteral("/out/1"))}));
    EXPECT_EQ(MakeWindow()->Dialog().RecentSourceFolders(), expected);
}

TEST_F(RememberedFolders, ReplaceTheStoredFolderOnTheNextSave)
{
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, Native("/old/source")));
    auto window = MakeWindow();
    window->Dialog().m_strSourceFolder = Native("/new/source");
    window->Dialog().m_strPackageFolder = Native("/new/package");
    window->Dialog().SaveSettings();
    EXPECT_EQ(Stored(kSourceSettingsKey), QStringList{Native("/new/source")});
}

TEST_F(RememberedFolders, DoNotWriteAnEqualValueAgainButStillHandleThePackage)
{
    // The equal value sits under another name: a write would add "file_name" beside it.
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, "other", Native("/data/Plant")));
    auto window = MakeWindow();
    window->Dialog().m_strSourceFolder = Native("/data/Plant");
    window->Dialog().m_strPackageFolder = Native("/out");
    window->Dialog().SaveSettings();

    EXPECT_EQ(Stored(kSourceSettingsKey), QStringList{Native("/data/Plant")});
    // Skipping the equal source must not end the save early, or this list would be empty.
    EXPECT_EQ(Stored(kPackageSettingsKey), QStringList{Native("/out")});
}

TEST_F(RememberedFolders, CompareStoredValuesWithLetterCase)
{
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, "other", Native("/data/plant")));
    auto window = MakeWindow();
    window->Dialog().m_strSourceFolder = Native("/data/Plant");
    window->Dialog().SaveSettings();
    QStringList stored = Stored(kSourceSettingsKey);
    // Sorting makes the comparison independent of the order in which the names are enumerated; the
    // capital P sorts before the small one.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{Native("/data/Plant"), Native("/data/plant")}));
}

// Global mode: the package location the user chose is stored, not the package folder the
// run formed in it.
TEST_F(RememberedFolders, GlobalRunStoresThePackageLocation)
{
    auto window = MakeWindow();
    CFerroloDlg& dlg = window->Dialog();
    window->SetFieldTexts(Native("/data/Plant"), Native("/out"));
    dlg.m_bGlobal = true;
    // In Global mode this exchange appends Package and the last part of the source to the
    // location: /out and /data/Plant give /out/Package/Plant.
    dlg.UpdateData(true);
    ASSERT_EQ(dlg.m_strPackageFolder, Native("/out/Package/Plant"));

    dlg.SaveSettings();

    // If the formed folder were stored, the next start would offer it as the location and a
    // further Global run would nest Package/Plant inside it once more.
    EXPECT_EQ(Stored(kPackageSettingsKey), QStringList{Native("/out")});
    EXPECT_EQ(dlg.m_strPackageFolder, Native("/out/Package/Plant"));
}

// The data exchange towards the fields in Global mode, from the window's two fields.
struct GlobalExchangeRow {
    const char* name;
    const char* source;
    const char* location;
    const char* packageFolder;
};

class GlobalDataExchange : public WindowTest,
                           public ::testing::WithParamInterface<GlobalExchangeRow> {};

TEST_P(GlobalDataExchange, FormsThePackageFolderFromTheFields)
{
    const GlobalExchangeRow& row = GetParam();
    auto window = MakeWindow();
    window->SetFieldTexts(Native(row.source), Native(row.location));
    window->Dialog().m_bGlobal = true;

    window->Dialog().UpdateData(true);
    // The folder is formed from the field each time. Built on the member instead, the second
    // exchange would give /out/Package/Plant/Package/Plant.
    window->Dialog().UpdateData(true);  // repeated exchanges give the same folder

    EXPECT_EQ(window->Dialog().m_strSourceFolder, Native(row.source));
    EXPECT_EQ(window->Dialog().m_strPackageFolder, Native(row.packageFolder));
    // The fields keep what the user entered.
    EXPECT_EQ(window->PackageFieldText(), Native(row.location));
}

// The folder name is the text after the last separator of the source. Plant has no separator and
// adds no name, /data/Plant/ has nothing after its last one and leaves /out/Package/ with the
// separator, and an empty location leaves a path that starts at the root.
INSTANTIATE_TEST_SUITE_P(
    Sources, GlobalDataExchange,
    ::testing::Values(
        GlobalExchangeRow{"NamedSource", "/data/Plant", "/out", "/out/Package/Plant"},
        GlobalExchangeRow{"SourceWithoutSeparator", "Plant", "/out", "/out/Package"},
        GlobalExchangeRow{"TrailingSeparator", "/data/Plant/", "/out", "/out/Package/"},
        // Every absolute POSIX path starts with a separator; the folder still has its name.
        GlobalExchangeRow{"SourceRightBelowTheRoot", "/Plant", "/out", "/out/Package/Plant"},
        GlobalExchangeRow{"EmptyLocation", "/data/Plant", "", "/Package/Plant"}),
    [](const ::testing::TestParamInfo<GlobalExchangeRow>& info) { return info.param.name; });

TEST_F(WindowTest, ExchangeTheFieldsUnchangedOutsideGlobalMode)
{
    auto window = MakeWindow();
    window->SetFieldTexts(Native("/data/Plant"), Native("/out"));
    window->Dialog().UpdateData(true);
    EXPECT_EQ(window->Dialog().m_strPackageFolder, Native("/out"));
}
