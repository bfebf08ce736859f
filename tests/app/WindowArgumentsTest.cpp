// The desktop program's command line: the two folders that fill empty fields, the two
// screenshot options, and what a wrong command line gets.
#include "WindowFixture.h"

#include "app/FerroloApp.h"
#include "common/TempTree.h"
#include "platform/SettingsStore.h"

#include "FerroloVersion.h"

#include <QDir>
#include <QImage>
#include <QProcess>

namespace {

// The parser hands folders back with the platform's separators, so expected paths go through this:
// on Windows /out becomes \out, elsewhere it stays.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// One command line and its outcome. The screenshot file and moment are compared only in valid
// rows, so refused rows leave them at "" and Start.
struct ArgumentsRow {
    const char* name;
    QStringList arguments;
    bool valid;
    const char* screenshot;
    ScreenshotMoment moment = ScreenshotMoment::Start;
};

class WindowArguments : public ::testing::TestWithParam<ArgumentsRow> {};

TEST_P(WindowArguments, AreAcceptedOrRefused)
{
    const ArgumentsRow& row = GetParam();
    const WindowOptions options = ParseWindowArguments(row.arguments);
    EXPECT_EQ(options.error.isEmpty(), row.valid) << options.error.toStdString();
    if (row.valid) {
        EXPECT_EQ(options.screenshotFile, QString::fromLatin1(row.screenshot));
        EXPECT_EQ(options.screenshotMoment, row.moment);
    }
}

// The rows fix these rules: at most two folders, neither of them empty; at most one screenshot
// option, with its file, before or after the folders; and both folders for the picture of a
// running run or of the check, so one folder with --screenshot-running is refused.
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
                     {"--screenshot-running", "r.png", "/data/Plant", "/out"}, true, "r.png",
                     ScreenshotMoment::Running},
        ArgumentsRow{"ScreenshotAfterRun",
                     {"--screenshot-after-run", "a.png", "/data/Plant", "/out"}, true, "a.png",
                     ScreenshotMoment::AfterRun},
        ArgumentsRow{"ScreenshotOfTheCheck",
                     {"/data/Plant", "/out", "--screenshot-check", "c.png"}, true, "c.png",
                     ScreenshotMoment::CheckReport},
        ArgumentsRow{"ScreenshotOfTheCheckWithOneFolder",
                     {"--screenshot-check", "c.png", "/data/Plant"}, false, ""},
        ArgumentsRow{"ScreenshotWhileRunningWithoutFolders", {"--screenshot-running", "r.png"},
                     false, ""},
        ArgumentsRow{"TwoScreenshots",
                     {"--screenshot", "w.png", "--screenshot-running", "r.png", "/a", "/b"}, false,
                     ""},
        ArgumentsRow{"OneFolder", {"/data/Plant"}, true, ""},
        ArgumentsRow{"ScreenshotWhileRunningWithOneFolder",
                     {"--screenshot-running", "r.png", "/data/Plant"}, false, ""},
        ArgumentsRow{"ThreeFolders", {"/a", "/b", "/c"}, false, ""},
        ArgumentsRow{"EmptyFolder", {"", "/out"}, false, ""},
        ArgumentsRow{"ScreenshotWithoutFile", {"--screenshot"}, false, ""},
        ArgumentsRow{"UnknownOption", {"--global", "/a", "/b"}, false, ""}),
    [](const ::testing::TestParamInfo<ArgumentsRow>& info) { return info.param.name; });

// A relative folder is resolved against the current directory, and doubled or trailing slashes go,
// so /out//new/ becomes /out/new.
TEST(WindowArgumentFolders, AreMadeAbsoluteAndClean)
{
    const WindowOptions options =
        ParseWindowArguments({QStringLiteral("examples/Plant/"), QStringLiteral("/out//new/")});
    EXPECT_EQ(options.sourceFolder, Native(QDir::current().absoluteFilePath("examples/Plant")));
    EXPECT_EQ(options.packageFolder, Native("/out/new"));
}

TEST(WindowArgumentFolders, OneFolderIsTheSource)
{
    const WindowOptions options = ParseWindowArguments({QStringLiteral("/data/Plant/")});
    EXPECT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    EXPECT_EQ(options.sourceFolder, Native("/data/Plant"));
    EXPECT_TRUE(options.packageFolder.isEmpty());
}

// --help and --version end the parse wherever they stand; an error before them still counts.
TEST(WindowArgumentFolders, HelpAndVersionAreTakenBeforeTheFolders)
{
    EXPECT_TRUE(ParseWindowArguments({"/a", "--help"}).help);
    // Three folders alone are refused; here -h has ended the parse before they count.
    EXPECT_TRUE(ParseWindowArguments({"-h", "/a", "/b", "/c"}).help);
    EXPECT_TRUE(ParseWindowArguments({"--version", "--bogus"}).version);
    EXPECT_FALSE(ParseWindowArguments({"--version"}).help);
    // The reverse order of the --version line above: the unknown option comes first, so its error
    // is kept.
    EXPECT_FALSE(ParseWindowArguments({"--bogus", "--help"}).error.isEmpty());
}

// The program itself, started with nothing in its environment: what needs no window is
// answered without a display, and without one the window says so instead of aborting.
struct StartRow {
    const char* name;
    QStringList arguments;
    int status;
    const char* outputStart;  // standard output begins with it; "" for no output
    const char* errorPart;    // the one line on standard error holds it; "" for none
    // Set for the rows that would open a window; on macOS and on systems other than Unix they are
    // skipped.
    bool needsDesktopUnix;
};

class WindowProgramStart : public ::testing::TestWithParam<StartRow> {};

TEST_P(WindowProgramStart, AnswersWithoutADisplay)
{
    const StartRow& row = GetParam();
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    if (row.needsDesktopUnix)
        GTEST_SKIP() << "only X11 and Wayland systems can lack a display";
#endif
    // Nothing in the environment that names a display or a Qt platform. One variable is set:
    // Qt 5 starts a program with an empty environment as one with the test's own.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
#ifdef Q_OS_WIN
    // A Windows program does not start without it.
    environment.insert(QStringLiteral("SystemRoot"),
                       QProcessEnvironment::systemEnvironment().value(QStringLiteral("SystemRoot")));
#endif
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(FERROLO_WINDOW_PATH), row.arguments);
    // False both when the program could not start and when it ran for over a minute; either way
    // the checks below would have no finished program to judge, so the test ends here.
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

    // A crashed program's exit code means nothing, so the way it ended is checked as well.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), row.status) << errors.toStdString();
    if (*row.outputStart == 0) {
        EXPECT_TRUE(output.isEmpty()) << output.toStdString();
    } else {
        EXPECT_TRUE(output.startsWith(QLatin1String(row.outputStart))) << output.toStdString();
    }
    if (*row.errorPart == 0) {
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    } else {
        // One line feed in all, and it is the last character: a second message, such as Qt's own
        // about a platform plugin, would fail here.
        EXPECT_EQ(errors.count(QLatin1Char('\n')), 1) << errors.toStdString();
        EXPECT_TRUE(errors.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(errors.contains(QLatin1String(row.errorPart))) << errors.toStdString();
    }
}

// Help and version answer with status 0 on standard output alone, a missing display with status 2
// on standard error alone.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowProgramStart,
    ::testing::Values(
        StartRow{"Help", {"--help"}, 0, "usage: vantora-ferrolo", "", false},
        StartRow{"ShortHelpAmongFolders", {"/a", "-h"}, 0, "usage: vantora-ferrolo", "", false},
        StartRow{"Version", {"--version"}, 0, "vantora-ferrolo " FERROLO_VERSION "\n", "", false},
        StartRow{"NoDisplay", {}, 2, "", "no display", true},
        StartRow{"NoDisplayWithFolders", {"/a", "/b"}, 2, "", "no display", true}),
    [](const ::testing::TestParamInfo<StartRow>& info) { return info.param.name; });

TEST(WindowProgramHelp, NamesEveryOptionThatTheParserTakes)
{
    const QString help = WindowHelp();
    // The space after --screenshot and the comma after -h matter: without them
    // --screenshot-running and --help would match, and a help text lacking the shorter forms would
    // pass.
    for (const char* option : {"--screenshot ", "--screenshot-running", "--screenshot-after-run",
                               "--screenshot-check", "--help", "-h,", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    // Each is given both folders, since some of them are refused without.
    for (const char* option : {"--screenshot", "--screenshot-running", "--screenshot-after-run",
                               "--screenshot-check"})
        EXPECT_TRUE(ParseWindowArguments({option, "f.png", "/a", "/b"}).error.isEmpty()) << option;
}

using WindowPrefill = WindowTest;

TEST_F(WindowPrefill, GivenFoldersWinOverTheRememberedOnesWhichFillTheRest)
{
    TempTree tree;
    const QString rememberedSource = tree.MakeFolder("RememberedSource");
    const QString rememberedPackage = tree.MakeFolder("RememberedPackage");
    // An empty given folder means that none was given; source and package are what the window must
    // then show.
    struct Case {
        const char* name;
        QString givenSource;
        QString givenPackage;
        QString source;
        QString package;
    };
    const Case cases[] = {
        {"both given", Native("/data/Plant"), Native("/out/Fresh"), Native("/data/Plant"),
         Native("/out/Fresh")},
        {"source given (Open With)", Native("/data/Plant"), QString(), Native("/data/Plant"),
         rememberedPackage},
        {"none given", QString(), QString(), rememberedSource, rememberedPackage},
    };
    for (const Case& test : cases) {
        // Written anew for each case, so that no case depends on what an earlier window stored.
        ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, rememberedSource));
        ASSERT_TRUE(WriteRegistryValue(kPackageSettingsKey, kSettingsValueName, rememberedPackage));
        auto window = MakeWindow();
        window->PrefillFolders(test.givenSource, test.givenPackage);
        EXPECT_EQ(window->SourceFieldText(), test.source) << test.name;
        EXPECT_EQ(window->PackageFieldText(), test.package) << test.name;
        // The dialog behind the field must hold the folder too, not just the text on display.
        EXPECT_EQ(window->Dialog().m_strPackageFolder, test.package) << test.name;
    }
}

TEST_F(WindowPrefill, AFolderGivenAfterARunOpensInPlaceOfTheRememberedOne)
{
    TempTree tree;
    tree.WriteSite("Plant/Unit1", "11111111-2222-3333-4444-555555555555");
    const QString other = tree.MakeFolder("Other");
    {
        // This window is gone before the next one is made, so the package folder that the second
        // one shows can come only from the settings.
        auto window = MakeWindow();
        window->SetFieldTexts(tree.Path("Plant"), tree.Path("Out"));
        PressAndWait(*window, "prepareButton");
        // Ends the test if the run did not store its source: the second window would then have no
        // remembered folder to overrule.
        ASSERT_EQ(Stored(kSourceSettingsKey).value(0), tree.Path("Plant"));
    }
    auto window = MakeWindow();
    window->PrefillFolders(other, QString());
    EXPECT_EQ(window->SourceFieldText(), other);
    // No package folder was given, so the one stored by the run fills the field.
    EXPECT_EQ(window->PackageFieldText(), tree.Path("Out"));
}

TEST_F(WindowPrefill, SavesAScreenshotOfTheStartingWindow)
{
    TempTree tree;
    const QString file = tree.Path("window.png");
    // The test creates neither folder: this picture needs only their names in the fields.
    EXPECT_EQ(RunMainWindow({"--screenshot", file, "/data/Plant", "/out/Fresh"}), 0);
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // Loose lower bounds: fonts and styles differ between systems, so only a picture too small to
    // be a window is ruled out.
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 60);
}

TEST_F(WindowPrefill, PicturesOfARunKeepTheRememberedFoldersAndTheRunningOneStopsEvenAFastRun)
{
    TempTree tree;
    tree.WriteSite("Plant/Unit1", "11111111-2222-3333-4444-555555555555");
    // Twenty files of 4096 bytes, 81920 in all, can be packed before a picture is taken; the stop
    // must work even then.
    for (int file = 0; file < 20; ++file)
        tree.WriteFile(QStringLiteral("Plant/Unit1/tiles/t%1.jpg").arg(file), QByteArray(4096, 't'));
    // One folder serves both settings, and neither run is given it, so a change of either setting
    // shows at the end.
    const QString remembered = tree.MakeFolder("Remembered");
    ASSERT_TRUE(WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, remembered));
    ASSERT_TRUE(WriteRegistryValue(kPackageSettingsKey, kSettingsValueName, remembered));

    // This run comes first: the check that no package is left needs the folder absent, and the
    // next run fills it.
    EXPECT_EQ(RunMainWindow({"--screenshot-running", tree.Path("running.png"), tree.Path("Plant"),
                             tree.Path("Out")}),
              0);
    EXPECT_FALSE(QImage(tree.Path("running.png")).isNull());
    // Stopped: no package is left, however quickly the source packs.
    EXPECT_FALSE(tree.Exists("Out"));

    EXPECT_EQ(RunMainWindow({"--screenshot-after-run", tree.Path("after.png"), tree.Path("Plant"),
                             tree.Path("Out")}),
              0);
    EXPECT_TRUE(tree.Exists("Out/Unit1"));
    // A run started by the button stores its folders, as an earlier test shows; a run for a
    // picture leaves the settings alone.
    EXPECT_EQ(Stored(kSourceSettingsKey).value(0), remembered);
    EXPECT_EQ(Stored(kPackageSettingsKey).value(0), remembered);
}

TEST(WindowArguments, AZpkGivenAloneIsVerifiedAndAFolderIsNot)
{
    TempTree tree;
    // The two bytes are no complete archive and need not be: parsing accepts the file without
    // verifying it.
    const QString archive = tree.WriteFile("Archive/Plant.zpk", "PK");
    // Same name, other parent: what tells the two apart is that one is a file and the other a
    // folder.
    const QString folder = tree.MakeFolder("Plant.zpk");
    EXPECT_EQ(ParseWindowArguments({archive}).archiveToVerify, archive);
    EXPECT_TRUE(ParseWindowArguments({archive}).sourceFolder.isEmpty());
    // A folder of that name is a source, and an archive beside another folder is no request
    // to verify.
    EXPECT_TRUE(ParseWindowArguments({folder}).archiveToVerify.isEmpty());
    EXPECT_EQ(ParseWindowArguments({folder}).sourceFolder, folder);
    EXPECT_TRUE(ParseWindowArguments({archive, folder}).archiveToVerify.isEmpty());
}

TEST_F(WindowPrefill, RefuseAWrongCommandLineWithStatus64)
{
    // Status 64 sets a refused command line apart from the 2 for a missing display.
    EXPECT_EQ(RunMainWindow({"/a", "/b", "/c"}), 64);
}
