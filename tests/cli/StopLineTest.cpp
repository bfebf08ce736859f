// Ctrl-C typed on the terminal in the middle of a copy: the progress line ends cleanly, with
// no "^C" left on it, the program says that the unfinished package was removed, and a command
// of several sources starts none after the stopped one.
#include "CliFixture.h"
#include "TerminalProgram.h"

#include "cli/Reports.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

#ifndef _WIN32

// Enough small files that the copy is still under way when the test has seen it begin and
// typed Ctrl-C, even on a fast disk.
constexpr int kSites = 4;
constexpr int kFilesPerSite = 2500;

class StopLineTest : public CliFixture {
protected:
    static void SetUpTestSuite()
    {
        s_data = new TempTree;
        const QByteArray tile(4096, 't');
        for (int site = 0; site < kSites; ++site) {
            const QString unit = QStringLiteral("Big/Unit%1").arg(site);
            s_data->WriteSite(unit, QStringLiteral("%1-2222-3333-4444-555555555555").arg(20000000 + site));
            for (int file = 0; file < kFilesPerSite; ++file)
                s_data->WriteFile(unit + QStringLiteral("/tiles/t%1.jpg").arg(file), tile);
        }
    }

    static void TearDownTestSuite()
    {
        delete s_data;
        s_data = nullptr;
    }

    static QString BigSource() { return s_data->Path(QStringLiteral("Big")); }

    // Starts the program on its terminal, waits until it copies and types Ctrl-C; the exit
    // status.
    int InterruptCopy(TerminalProgram& program, const QStringList& arguments)
    {
        if (!program.Start(arguments) || !program.AwaitText("Copying", 60000))
            return -1;
        if (!program.Type("\x03"))
            return -1;
        return program.AwaitExit(60000);
    }

    static TempTree* s_data;
};

TempTree* StopLineTest::s_data = nullptr;

TEST_F(StopLineTest, CtrlCLeavesAClearLineThatSaysThePackageWasRemoved)
{
    TerminalProgram program;
    const int status = InterruptCopy(program, {BigSource(), Out()});

    const QByteArray& written = program.Written();
    ASSERT_EQ(status, kExitSignalBase + SIGINT) << written.toStdString();
    EXPECT_FALSE(written.contains("^C")) << written.toStdString();
    // The stop's line stands on a line of its own: nothing of the progress line is left on it.
    const QStringList lines = VisibleLines(written);
    EXPECT_TRUE(lines.contains(QStringLiteral("Stopped: the unfinished package was removed.")))
        << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QLatin1Char('['))) << "progress left: " << line.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out")));
}

TEST_F(StopLineTest, CtrlCEndsACommandOfSeveralSourcesAtTheStoppedOne)
{
    TerminalProgram program;
    const int status = InterruptCopy(program, {BigSource(), Sample(), Out()});

    const QByteArray& written = program.Written();
    ASSERT_EQ(status, kExitSignalBase + SIGINT) << written.toStdString();
    const QStringList lines = VisibleLines(written);
    EXPECT_TRUE(lines.contains(QStringLiteral("Stopped: the unfinished package was removed.")))
        << written.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Not started: ") + Sample())) << written.toStdString();
    EXPECT_FALSE(written.contains("Packing 2 of 2")) << written.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Big")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Plant")));
}

#endif

} // namespace
