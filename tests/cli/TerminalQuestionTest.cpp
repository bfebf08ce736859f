// Ctrl-C typed while the real program waits for a y/n answer on its terminal ends the run at
// once, as stopped, without waiting for Enter; the folder it asked about stays as it was.
#include "CliFixture.h"

#include "cli/Reports.h"

#include <QElapsedTimer>
#include <QFile>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

// The real binary on a pseudo-terminal of its own: its standard streams are the terminal, and
// the terminal is its controlling one, so a typed Ctrl-C reaches it as SIGINT.
class TerminalProgram {
public:
    ~TerminalProgram()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool Start(const QStringList& arguments)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return false;
        const QByteArray terminal = ::ptsname(m_master);
        const QByteArray program = QFile::encodeName(QStringLiteral(FERROLO_CLI_PATH));
        std::vector<QByteArray> argumentBytes{program};
        for (const QString& argument : arguments)
            argumentBytes.push_back(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& argument : argumentBytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            // A new session whose first terminal opened becomes its controlling terminal.
            ::setsid();
            const int slave = ::open(terminal.constData(), O_RDWR);
            if (slave < 0)
                ::_exit(127);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return true;
    }

    // Reads what the program writes until `text` appeared; false after `timeoutMs`.
    bool AwaitText(const QByteArray& text, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_written.contains(text)) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0)
                return false;
            struct pollfd wait = {m_master, POLLIN, 0};
            if (::poll(&wait, 1, left) <= 0)
                continue;
            char buffer[4096];
            const ssize_t read = ::read(m_master, buffer, sizeof buffer);
            if (read <= 0)
                return false;
            m_written.append(buffer, int(read));
        }
        return true;
    }

    // Types `bytes` on the terminal.
    bool Type(const QByteArray& bytes)
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // The exit status once the program ended within `timeoutMs`; -1 when it did not.
    int AwaitExit(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            // The terminal is drained, so that the program never waits to write.
            char buffer[4096];
            struct pollfd wait = {m_master, POLLIN, 0};
            if (::poll(&wait, 1, 5) > 0) {
                const ssize_t read = ::read(m_master, buffer, sizeof buffer);
                if (read > 0)
                    m_written.append(buffer, int(read));
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    const QByteArray& Written() const { return m_written; }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    QByteArray m_written;
};

class TerminalQuestionTest : public CliFixture {};

TEST_F(TerminalQuestionTest, CtrlCDuringAQuestionEndsTheRunAtOnceAsStopped)
{
    // A package folder that is not empty: the program asks before it empties it.
    m_tree.WriteFile(QStringLiteral("out/notes.txt"), "the user's own");
    TerminalProgram program;
    ASSERT_TRUE(program.Start({Sample(), Out()}));
    ASSERT_TRUE(program.AwaitText("[y/n]", 30000)) << program.Written().toStdString();

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program.Type("\x03"));  // the terminal's interrupt character
    const int status = program.AwaitExit(10000);

    EXPECT_EQ(status, kExitSignalBase + SIGINT) << program.Written().toStdString();
    // Generous: the answer comes from the signal, not from a line typed later.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("out/notes.txt")), QByteArray("the user's own"));
}

#endif

} // namespace
