// The command-line program: arguments, exit statuses, message lines and questions, run
// in-process through RunFerrolo and once as the real binary.
#include "cli/CommandLine.h"
#include "common/TempTree.h"

#include "FerroloVersion.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Works on a small source made by hand: one site folder, Unit1, and one plain file beside it. Each
// test names its own package folder in the same tree and runs the program through Run, or starts
// the binary itself.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keep the markup store and the remembered folders away from the user's own.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", m_home.filePath(QStringLiteral("state")).toUtf8());
        // Unit1 is what makes Source packable. The readme lies outside the site, and a pack is
        // expected to carry it along all the same.
        m_tree.WriteSite(QStringLiteral("Source/Unit1"), QStringLiteral("0f0e0d0c-0000-4000-8000-000000000001"));
        m_tree.WriteFile(QStringLiteral("Source/Unit1/Cubes/pano.jpg"), "jpeg bytes");
        m_tree.WriteFile(QStringLiteral("Source/readme.txt"), "not a site");
    }

    // QTextStream appends to its string and nothing is cleared here, so a second Run in one test
    // adds to the text of the first. Exact or emptiness checks therefore belong after the first
    // run, and later ones can only look for a part. The default terminal state has no terminal
    // input, so questions are not put to the user.
    int Run(const QStringList& arguments, const QString& typed = QString(),
            TerminalState terminal = {})
    {
        QString typedText = typed;
        QTextStream input(&typedText);
        QTextStream output(&m_output);
        QTextStream errors(&m_errors);
        return RunFerrolo(arguments, terminal, input, output, errors);
    }

    // Separate from m_tree, so that what the program stores for itself never turns up among the
    // sources and packages a test looks at.
    QTemporaryDir m_home;
    TempTree m_tree;
    QString m_output;
    QString m_errors;
};

struct UsageCase {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and no name twice.
    const char* name;
    QStringList arguments;
    const char* problem;  // the line that says what is wrong
};

// CommandLineTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CommandLineUsageTest : public CommandLineTest,
                             public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLineUsageTest, WrongCommandLineGivesOneLineAPointerToHelpAndStatus64)
{
    EXPECT_EQ(Run(GetParam().arguments), kExitUsage);
    // The whole text is compared, so any further line on standard error fails the case.
    EXPECT_EQ(m_errors, QStringLiteral("ferrolo: ") + QString::fromUtf8(GetParam().problem)
                            + QStringLiteral("\nTry 'ferrolo --help' for more information.\n"));
    EXPECT_TRUE(m_output.isEmpty());
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("b")));
}

// Short options are read letter by letter: in -yxz the y is known, so only x and z are reported,
// and -yes falls apart into y, e and s, of which e and s are unknown. An empty folder name counts
// as a missing one, even where two other names remain, as in a, "", c.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineUsageTest,
    ::testing::Values(UsageCase{"nothing", {}, "expected SOURCE... and PACKAGE_LOCATION"},
                      UsageCase{"one_folder", {"a"}, "expected SOURCE... and PACKAGE_LOCATION"},
                      UsageCase{"empty_folder_among_several", {"a", "", "c"},
                                "expected SOURCE... and PACKAGE_LOCATION"},
                      UsageCase{"unknown_option", {"--fast", "a", "b"}, "unknown option --fast"},
                      UsageCase{"unknown_letter_in_a_bundle", {"-yxz", "a", "b"},
                                "unknown options -x, -z"},
                      UsageCase{"long_option_with_one_dash", {"-yes", "a", "b"},
                                "unknown options -e, -s"},
                      UsageCase{"value_given_to_a_switch", {"--json=yes", "a", "b"},
                                "Unexpected value after '--json'."},
                      UsageCase{"checksums_with_global", {"--checksums", "--global", "a", "b"},
                                "--checksums is for a package folder, not with --global"},
                      UsageCase{"verify_with_an_option_of_a_run", {"--verify", "-y", "a"},
                                "--verify does not take --yes"},
                      UsageCase{"empty_folder", {"a", ""}, "expected SOURCE... and PACKAGE_LOCATION"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, HelpPrintsUsageOnStandardOutput)
{
    // Help is a success and shares its status with a finished pack.
    EXPECT_EQ(Run({QStringLiteral("--help")}), kExitPacked);
    EXPECT_TRUE(m_output.startsWith(QStringLiteral("usage: ferrolo")));
    EXPECT_TRUE(m_errors.isEmpty());
    // No line of the usage is wider than a terminal.
    for (const QString& line : m_output.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}

// Short options go together as one word, and a folder that begins with - comes after --.
TEST_F(CommandLineTest, BundledShortOptionsAreEachTaken)
{
    // The old file makes the package folder non-empty, so the run succeeds only if the y in -yq
    // was taken as well as the q.
    m_tree.WriteFile(QStringLiteral("-Out/old.txt"), "earlier work");
    const QString previous = QDir::currentPath();
    // An absolute path would begin with a slash, so the folder has to be given relative to the
    // tree for its name to begin with a dash.
    ASSERT_TRUE(QDir::setCurrent(m_tree.Path()));
    const int status = Run({QStringLiteral("-yq"), QStringLiteral("Source"), QStringLiteral("--"),
                            QStringLiteral("-Out")});
    // The current folder belongs to the whole process, so it is put back before anything is
    // checked; the status is kept for that.
    QDir::setCurrent(previous);
    EXPECT_EQ(status, kExitPacked) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("-Out/old.txt")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("-Out/Unit1/Vantora.xml")));
    // Quiet: neither the success message nor the questions that --yes answered.
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.toStdString();

    // The n asks for a dry run. Its report still comes out on standard output under q, and no
    // package folder is made.
    EXPECT_EQ(Run({QStringLiteral("-nq"), m_tree.Path(QStringLiteral("Source")),
                   m_tree.Path(QStringLiteral("Dry"))}),
              kExitPacked);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("Dry")));
    EXPECT_TRUE(m_output.contains(QStringLiteral("Dry run of"))) << m_output.toStdString();
}

TEST_F(CommandLineTest, VersionPrintsTheProjectVersionOnStandardOutput)
{
    EXPECT_EQ(Run({QStringLiteral("--version")}), kExitPacked);
    EXPECT_EQ(m_output, QStringLiteral("ferrolo " FERROLO_VERSION "\n"));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(CommandLineTest, PacksSourceAndReportsSuccessWithQuotedFolder)
{
    const QString package = m_tree.Path(QStringLiteral("Out"));
    EXPECT_EQ(Run({QStringLiteral("--yes"), m_tree.Path(QStringLiteral("Source")), package}), kExitPacked);
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Vantora Ferrolo: The package is generated successfully at \"")
                                  + package + QStringLiteral("\"")))
        << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/readme.txt")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/Unit1/Cubes/pano.jpg")));
    // Holds when nothing lies in SharedData, whether or not the folder itself is there.
    EXPECT_TRUE(QDir(m_tree.Path(QStringLiteral("Out/SharedData"))).isEmpty());
}

TEST_F(CommandLineTest, RelativePathsAreTakenFromTheCurrentFolder)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_tree.Path()));
    // The trailing slash and the leading ./ are part of the test: both spellings must lead to the
    // same folders as the plain names.
    const int status = Run({QStringLiteral("--yes"), QStringLiteral("Source/"), QStringLiteral("./Out")});
    QDir::setCurrent(previous);
    EXPECT_EQ(status, kExitPacked) << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/Unit1/Vantora.xml")));
}

TEST_F(CommandLineTest, NonEmptyPackageWithoutYesOrTerminalIsRefusedAndKept)
{
    m_tree.WriteFile(QStringLiteral("Out/keep.txt"), "earlier work");
    // With neither --yes nor a terminal the question counts as answered No, so the run ends before
    // the folder is touched.
    EXPECT_EQ(Run({m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))}), kExitRefused);
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("Out/keep.txt")), QByteArray("earlier work"));
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Warning: The package folder is not empty!\n")));
}

// Quiet: a question answered without asking is not shown, but the No that keeps the run from
// packing says what was not done and why; the JSON keeps the question as the reason.
TEST_F(CommandLineTest, QuietShowsNoUnaskedQuestionButWhatItsNoLeftUndone)
{
    m_tree.WriteFile(QStringLiteral("Out/keep.txt"), "earlier work");
    const QString package = m_tree.Path(QStringLiteral("Out"));
    EXPECT_EQ(Run({QStringLiteral("-q"), QStringLiteral("--json"), m_tree.Path(QStringLiteral("Source")), package}),
              kExitRefused);
    // Compared whole, so the warning and its question must be absent, not merely followed by this
    // line.
    EXPECT_EQ(m_errors, QStringLiteral("Not done: ") + package
                            + QStringLiteral(" was not emptied, and nothing was packed. (no terminal "
                                             "to ask; use --yes to answer yes)\n"));
    // Messages go to standard error even with --json, which leaves standard output as one document
    // that can be parsed.
    const QJsonObject result = QJsonDocument::fromJson(m_output.toUtf8()).object();
    EXPECT_TRUE(result.value(QStringLiteral("reason")).toString().startsWith(
        QStringLiteral("The package folder is not empty!")))
        << m_output.toStdString();
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("Out/keep.txt")), QByteArray("earlier work"));
}

TEST_F(CommandLineTest, QuestionsAreAskedOnTheTerminal)
{
    m_tree.WriteFile(QStringLiteral("Out/old.txt"), "earlier work");
    const QStringList folders{m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))};
    TerminalState terminal;
    // Terminal input alone is enough for the questions to be asked; the other fields keep their
    // defaults.
    terminal.inputIsTerminal = true;

    // Two questions have to be answered. The first gets a yes and the second a no, and old.txt
    // must survive, so nothing may be deleted before both answers are in.
    EXPECT_EQ(Run(folders, QStringLiteral("y\nn\n"), terminal), kExitRefused);
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/old.txt")));

    // The folder is still non-empty after the refused run, so the same questions come again. The
    // full word yes counts as much as y, and with both agreed the old content gives way to the
    // package.
    EXPECT_EQ(Run(folders, QStringLiteral("yes\ny\n"), terminal), kExitPacked) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("Out/old.txt")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/Unit1/Vantora.xml")));
}

TEST_F(CommandLineTest, SourceWithoutSitesIsRefusedAndPackageFolderRemoved)
{
    // The source exists and holds a file, so the refusal comes from the lack of a site and not
    // from a missing or empty folder.
    m_tree.WriteFile(QStringLiteral("Empty/notes.txt"), "no sites here");
    EXPECT_EQ(Run({m_tree.Path(QStringLiteral("Empty")), m_tree.Path(QStringLiteral("Out"))}), kExitRefused);
    EXPECT_TRUE(m_errors.contains(
        QStringLiteral("Error: No Vantora data found, please re-select a source folder!")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("Out")));
}

TEST_F(CommandLineTest, BinaryExitsWithTheRunsStatus)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Out does not exist yet, so there is nothing to confirm and --yes is not needed. The child
    // inherits the XDG folders set in SetUp and so keeps to the test's own settings.
    process.start(QStringLiteral(FERROLO_CLI_PATH),
                  {m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))});
    process.closeWriteChannel();
    // An assertion rather than an expectation, because the exit code means something only once the
    // process has finished.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), kExitPacked);
    EXPECT_TRUE(process.readAllStandardError().contains("The package is generated successfully at"));
}

} // namespace
