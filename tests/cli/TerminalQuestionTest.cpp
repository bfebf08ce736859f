// Ctrl-C typed while the real program waits for a y/n answer on its terminal ends the run at
// once, as stopped, without waiting for Enter; the folder it asked about stays as it was.
#include "CliFixture.h"
#include "TerminalProgram.h"

#include "cli/Reports.h"

#include <QElapsedTimer>

#ifndef _WIN32
#include <csignal>
#endif

namespace {

#ifndef _WIN32

class TerminalQuestionTest : public CliFixture {};

TEST_F(TerminalQuestionTest, CtrlCDuringAQuestionEndsTheRunAtOnceAsStopped)
{
    // A package folder that is not empty: the program asks before it empties it.
    m_tree.WriteFile(QStringLiteral("out/notes.txt"), "the user's own");
    TerminalProgram program;
    ASSERT_TRUE(program.Start({Sample(), Out()}));
    ASSERT_TRUE(program.AwaitText("[y/N]", 30000)) << program.Written().toStdString();

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program.Type("\x03"));  // the terminal's interrupt character
    const int status = program.AwaitExit(10000);

    EXPECT_EQ(status, kExitSignalBase + SIGINT) << program.Written().toStdString();
    // Generous: the answer comes from the signal, not from a line typed later.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("out/notes.txt")), QByteArray("the user's own"));
    // Nothing had been packed, and the program says so rather than that something was removed.
    EXPECT_TRUE(VisibleLines(program.Written()).contains(QStringLiteral("Stopped before anything was packed.")))
        << program.Written().toStdString();
    EXPECT_FALSE(program.Written().contains("^C")) << program.Written().toStdString();
}

#endif

} // namespace
