// The progress line: its text from the bar and the long phases' reports, and the real program
// drawing it on a terminal (a pseudo-terminal here).
#include "CliFixture.h"
#include "cli/ConsoleHost.h"
#include "cli/ProgressLine.h"

#include <QByteArray>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>
#endif

namespace {

constexpr quint64 kMiB = 1024 * 1024;

WorkProgress Work(WorkPhase phase, quint64 done, quint64 total, bool inBytes = true)
{
    WorkProgress work;
    work.phase = phase;
    work.done = done;
    work.total = total;
    work.inBytes = inBytes;
    return work;
}

TEST(ProgressLineText, BarAloneShowsThePercentOfItsRange)
{
    ProgressLine line;
    EXPECT_EQ(line.Text(0), QStringLiteral("[  0%] Looking at the folders"));
    // A quarter of the steps is the space check: it reads no data, so it is little of the bar.
    line.SetBar(0, 400, 100);
    EXPECT_EQ(line.Text(0), QStringLiteral("[  6%] Copying the data"));
    line.SetBar(0, 400, 400);
    EXPECT_EQ(line.Text(0), QStringLiteral("[100%] Writing the pack log"));
}

TEST(ProgressLineText, BytePhaseShowsAmountsRateAndTimeLeft)
{
    ProgressLine line;
    line.SetBar(0, 200, 100);
    line.Report(Work(WorkPhase::Copying, 0, 100 * kMiB), 1000);
    // Too early for a rate.
    EXPECT_EQ(line.Text(1000), QStringLiteral("[ 50%] Copying the data  0 B of 100.0 MiB"));
    // 20 MiB in 2 s: 10 MiB/s, 80 MiB to go. The bar moves a fifth of the way to the step
    // after the copy (94 %), as the window's does.
    line.Report(Work(WorkPhase::Copying, 20 * kMiB, 100 * kMiB), 3000);
    EXPECT_EQ(line.Text(3000),
              QStringLiteral("[ 58%] Copying the data  20.0 MiB of 100.0 MiB  10.0 MiB/s  0:00:08 left"));
    // A stall lowers the rate and lengthens the time left.
    EXPECT_EQ(line.Text(5000),
              QStringLiteral("[ 58%] Copying the data  20.0 MiB of 100.0 MiB  5.0 MiB/s  0:00:16 left"));
    // A finished phase shows no rate.
    line.Report(Work(WorkPhase::Copying, 100 * kMiB, 100 * kMiB), 6000);
    EXPECT_EQ(line.Text(6000), QStringLiteral("[ 94%] Copying the data  100.0 MiB of 100.0 MiB"));
}

TEST(ProgressLineText, NewPhaseStartsItsOwnRate)
{
    ProgressLine line;
    line.Report(Work(WorkPhase::Copying, 0, 0), 0);
    line.Report(Work(WorkPhase::Copying, 500 * kMiB, 0), 1000);
    line.Report(Work(WorkPhase::Archiving, 0, 2 * kMiB), 1000);
    line.Report(Work(WorkPhase::Archiving, kMiB, 2 * kMiB), 2000);
    EXPECT_EQ(line.Text(2000),
              QStringLiteral("[  1%] Writing the archive  1.0 MiB of 2.0 MiB  1.0 MiB/s  0:00:01 left"));
    line.EndPhase();
    EXPECT_EQ(line.Text(2000), QStringLiteral("[  1%] Looking at the folders"));
}

// Counts are grouped and say "file" for one; the phase has the window's name.
TEST(ProgressLineText, EntryPhaseCountsFilesInTheWindowsWords)
{
    ProgressLine line;
    line.Report(Work(WorkPhase::Deleting, 0, 50000, false), 0);
    line.Report(Work(WorkPhase::Deleting, 10000, 50000, false), 500);
    EXPECT_EQ(line.Text(500), QStringLiteral("[  0%] Deleting the unfinished package  10,000 of "
                                             "50,000 files  20,000/s  0:00:02 left"));
    WorkProgress one = Work(WorkPhase::Emptying, 0, 1, false);
    line.Report(one, 600);
    EXPECT_EQ(line.Text(600), QStringLiteral("[  0%] Deleting the previous package  0 of 1 file"));
    one.phase = WorkPhase::Copying;
    one.subject = QStringLiteral("Unit3");
    one.inBytes = true;
    line.Report(one, 700);
    EXPECT_EQ(line.Text(700), QStringLiteral("[  0%] Copying Unit3  0 B of 1 B"));
}

TEST(ProgressLineText, AmountsAndDurations)
{
    EXPECT_EQ(FormatBytes(0), QStringLiteral("0 B"));
    EXPECT_EQ(FormatBytes(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(FormatBytes(1536), QStringLiteral("1.5 KiB"));
    EXPECT_EQ(FormatBytes(quint64(5) * 1024 * kMiB), QStringLiteral("5.0 GiB"));
    EXPECT_EQ(FormatDuration(39), QStringLiteral("0:00:39"));
    EXPECT_EQ(FormatDuration(12 * 3600 + 4 * 60 + 5), QStringLiteral("12:04:05"));
}

// The console host draws what the long phases report, only on a terminal; in a Global run the
// archive, which reads every byte again, fills nearly all of the bar, as in the window.
TEST(ConsoleProgress, WorkReportsReachTheLineOnlyOnATerminal)
{
    for (const bool terminal : {true, false}) {
        QString none;
        QString written;
        QTextStream input(&none);
        QTextStream errors(&written);
        ConsoleOptions options;
        options.drawProgress = terminal;
        options.global = true;
        ConsoleHost host(QString(), QString(), options, input, errors);
        host.ShowProgress(true);
        host.SetProgressRange(0, 200);
        host.SetProgressPosition(200);
        host.ReportWork(Work(WorkPhase::Archiving, 3 * kMiB, 8 * kMiB));
        host.ShowMessage(QStringLiteral("done"), QStringLiteral("Vantora Ferrolo"),
                         MessageIcon::Information, MessageButtons::Ok);
        host.ShowProgress(false);
        errors.flush();
        if (terminal) {
            // A new phase is drawn at once, before anything else happens.
            EXPECT_TRUE(written.startsWith(QStringLiteral(
                "\r[  0%] Looking at the folders\r[  0%] Checking the free space\r[  8%] Writing "
                "the archive    \r[ 41%] Writing the archive  3.0 MiB of 8.0 MiB")))
                << written.toStdString();
            // The line is wiped before the message and drawn again below it.
            EXPECT_TRUE(written.contains(QStringLiteral("\rVantora Ferrolo: done\n\r[ 41%] Writing the archive  3.0")))
                << written.toStdString();
        } else {
            EXPECT_EQ(written, QStringLiteral("Vantora Ferrolo: done\n"));
        }
    }
}

#ifndef Q_OS_WIN

class TerminalRunTest : public CliFixture {
protected:
    // Runs the binary with all three streams on a pseudo-terminal; returns what it wrote.
    QByteArray RunOnTerminal(const QStringList& arguments, int& status)
    {
        std::vector<QByteArray> words{QByteArray(FERROLO_CLI_PATH)};
        for (const QString& argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        QByteArray written;
        if (child < 0)
            return written;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                written.append(buffer, int(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;  // EIO once the child has closed the terminal
        }
        close(master);
        int waitStatus = 0;
        waitpid(child, &waitStatus, 0);
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        return written;
    }
};

TEST_F(TerminalRunTest, RunOnATerminalShowsTheProgressLine)
{
    int status = -1;
    const QByteArray written = RunOnTerminal({Sample(), Out()}, status);
    EXPECT_EQ(status, kExitPacked) << written.constData();
    EXPECT_TRUE(written.contains("\r[  6%] ")) << written.constData();
    EXPECT_TRUE(written.contains("\r[100%] Writing the pack log")) << written.constData();
    EXPECT_TRUE(written.contains("Vantora Ferrolo: The package is generated successfully at"));
}

TEST_F(TerminalRunTest, QuietRunOnATerminalShowsOnlyTheResult)
{
    int status = -1;
    const QByteArray written = RunOnTerminal({QStringLiteral("--quiet"), Sample(), Out()}, status);
    EXPECT_EQ(status, kExitPacked) << written.constData();
    // The terminal turns the line feed into CR LF.
    EXPECT_EQ(written, Out().toLocal8Bit() + "\r\n");
}

#endif

} // namespace
