// The command-line program: arguments, exit statuses, message lines and questions, run
// in-process through RunFerrolo and once as the real binary.
#include "cli/CommandLine.h"
#include "common/TempTree.h"

#include "FerroloVersion.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keep the markup store and the remembered folders away from the user's own.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", m_home.filePath(QStringLiteral("state")).toUtf8());
        m_tree.WriteSite(QStringLiteral("Source/Unit1"), QStringLiteral("0f0e0d0c-0000-4000-8000-000000000001"));
        m_tree.WriteFile(QStringLiteral("Source/Unit1/Cubes/pano.jpg"), "jpeg bytes");
        m_tree.WriteFile(QStringLiteral("Source/readme.txt"), "not a site");
    }

    int Run(const QStringList& arguments, const QString& typed = QString(),
            TerminalState terminal = {})
    {
        QString typedText = typed;
        QTextStream input(&typedText);
        QTextStream output(&m_output);
        QTextStream errors(&m_errors);
        return RunFerrolo(arguments, terminal, input, output, errors);
    }

    QTemporaryDir m_home;
    TempTree m_tree;
    QString m_output;
    QString m_errors;
};

struct UsageCase {
    const char* name;
    QStringList arguments;
};

class CommandLineUsageTest : public CommandLineTest,
                             public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLineUsageTest, WrongCommandLineGivesUsageAndStatus64)
{
    EXPECT_EQ(Run(GetParam().arguments), kExitUsage);
    EXPECT_TRUE(m_errors.contains(QStringLiteral("usage: ferrolo"))) << m_errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineUsageTest,
    ::testing::Values(UsageCase{"nothing", {}},
                      UsageCase{"one_folder", {QStringLiteral("a")}},
                      UsageCase{"empty_folder_among_several", {QStringLiteral("a"), QString(), QStringLiteral("c")}},
                      UsageCase{"unknown_option", {QStringLiteral("--fast"), QStringLiteral("a"), QStringLiteral("b")}},
                      UsageCase{"empty_folder", {QStringLiteral("a"), QString()}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, HelpPrintsUsageOnStandardOutput)
{
    EXPECT_EQ(Run({QStringLiteral("--help")}), kExitPacked);
    EXPECT_TRUE(m_output.startsWith(QStringLiteral("usage: ferrolo")));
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
    EXPECT_TRUE(QDir(m_tree.Path(QStringLiteral("Out/SharedData"))).isEmpty());
}

TEST_F(CommandLineTest, RelativePathsAreTakenFromTheCurrentFolder)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_tree.Path()));
    const int status = Run({QStringLiteral("--yes"), QStringLiteral("Source/"), QStringLiteral("./Out")});
    QDir::setCurrent(previous);
    EXPECT_EQ(status, kExitPacked) << m_errors.toStdString();
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/Unit1/Vantora.xml")));
}

TEST_F(CommandLineTest, NonEmptyPackageWithoutYesOrTerminalIsRefusedAndKept)
{
    m_tree.WriteFile(QStringLiteral("Out/keep.txt"), "earlier work");
    EXPECT_EQ(Run({m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))}), kExitRefused);
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("Out/keep.txt")), QByteArray("earlier work"));
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Warning: The package folder is not empty!\n")));
}

TEST_F(CommandLineTest, QuestionsAreAskedOnTheTerminal)
{
    m_tree.WriteFile(QStringLiteral("Out/old.txt"), "earlier work");
    const QStringList folders{m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))};
    TerminalState terminal;
    terminal.inputIsTerminal = true;

    EXPECT_EQ(Run(folders, QStringLiteral("y\nn\n"), terminal), kExitRefused);
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/old.txt")));

    EXPECT_EQ(Run(folders, QStringLiteral("yes\ny\n"), terminal), kExitPacked) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("Out/old.txt")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("Out/Unit1/Vantora.xml")));
}

TEST_F(CommandLineTest, SourceWithoutSitesIsRefusedAndPackageFolderRemoved)
{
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
    process.start(QStringLiteral(FERROLO_CLI_PATH),
                  {m_tree.Path(QStringLiteral("Source")), m_tree.Path(QStringLiteral("Out"))});
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), kExitPacked);
    EXPECT_TRUE(process.readAllStandardError().contains("The package is generated successfully at"));
}

} // namespace
