// The desktop program's command line: the two folders that fill empty fields, the two
// screenshot options, and what a wrong command line gets.
#include "WindowFixture.h"

#include "app/FerroloApp.h"
#include "common/TempTree.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QImage>

namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

struct ArgumentsRow {
    const char* name;
    QStringList arguments;
    bool valid;
    const char* screenshot;
    bool whileRunning = false;
};

class WindowArguments : public ::testing::TestWithParam<ArgumentsRow> {};

TEST_P(WindowArguments, AreAcceptedOrRefused)
{
    const ArgumentsRow& row = GetParam();
    const WindowOptions options = ParseWindowArguments(row.arguments);
    EXPECT_EQ(options.error.isEmpty(), row.valid) << options.error.toStdString();
    if (row.valid) {
        EXPECT_EQ(options.screenshotFile, QString::fromLatin1(row.screenshot));
        EXPECT_EQ(options.screenshotWhileRunning, row.whileRunning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowArguments,
    ::testing::Values(
        ArgumentsRow{"Nothing", {}, true, ""},
        ArgumentsRow{"TwoFolders", {"/data/Plant", "/out"}, true, ""},
        ArgumentsRow{"ScreenshotAndFolders", {"--screenshot", "w.png", "/data/Plant", "/out"}, true,
                     "w.png"},
        ArgumentsRow{"FoldersThenScreenshot", {"/data/Plant", "/out", "--screenshot", "w.png"},
                     true, "w.png"},
        ArgumentsRow{"ScreenshotWhileRunning",
                     {"--screenshot-running", "r.png", "/data/Plant", "/out"}, true, "r.png", true},
        ArgumentsRow{"ScreenshotWhileRunningWithoutFolders", {"--screenshot-running", "r.png"},
                     false, ""},
        ArgumentsRow{"TwoScreenshots",
                     {"--screenshot", "w.png", "--screenshot-running", "r.png", "/a", "/b"}, false,
                     ""},
        ArgumentsRow{"OneFolder", {"/data/Plant"}, false, ""},
        ArgumentsRow{"ThreeFolders", {"/a", "/b", "/c"}, false, ""},
        ArgumentsRow{"EmptyFolder", {"", "/out"}, false, ""},
        ArgumentsRow{"ScreenshotWithoutFile", {"--screenshot"}, false, ""},
        ArgumentsRow{"UnknownOption", {"--global", "/a", "/b"}, false, ""}),
    [](const ::testing::TestParamInfo<ArgumentsRow>& info) { return info.param.name; });

TEST(WindowArgumentFolders, AreMadeAbsoluteAndClean)
{
    const WindowOptions options =
        ParseWindowArguments({QStringLiteral("examples/Plant/"), QStringLiteral("/out//new/")});
    EXPECT_EQ(options.sourceFolder, Native(QDir::current().absoluteFilePath("examples/Plant")));
    EXPECT_EQ(options.packageFolder, Native("/out/new"));
}

using WindowPrefill = WindowTest;

TEST_F(WindowPrefill, FillsOnlyTheFieldsThatNothingRememberedFilled)
{
    TempTree tree;
    const QString remembered = tree.MakeFolder("Remembered");
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, remembered));

    auto window = MakeWindow();
    window->PrefillFolders(Native("/data/Plant"), Native("/out/Fresh"));

    EXPECT_EQ(window->SourceFieldText(), remembered);
    EXPECT_EQ(window->PackageFieldText(), Native("/out/Fresh"));
    EXPECT_EQ(window->Dialog().m_strPackageFolder, Native("/out/Fresh"));
}

TEST_F(WindowPrefill, SavesAScreenshotOfTheStartingWindow)
{
    TempTree tree;
    const QString file = tree.Path("window.png");
    EXPECT_EQ(RunMainWindow({"--screenshot", file, "/data/Plant", "/out/Fresh"}), 0);
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 60);
}

TEST_F(WindowPrefill, RefuseAWrongCommandLineWithStatus64)
{
    EXPECT_EQ(RunMainWindow({"/only/one"}), 64);
}
