/*
 * Runs the command-line binary on one end of a pseudo-terminal while the test reads and types at
 * the other. Start comes first, since it sets the descriptor and process id the other methods use.
 * AwaitText and AwaitExit both append to m_written, so output read during one wait stays available
 * to later checks. Once AwaitExit has reaped the child it sets m_ended, which keeps the destructor
 * from signalling a process id that may have been reused. VisibleLines then turns the raw bytes
 * into the lines left on screen.
 */
#include "TerminalProgram.h"

#ifndef _WIN32

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

TerminalProgram::~TerminalProgram()
{
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool TerminalProgram::Start(const QStringList& arguments)
{
    // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return false;
    const QByteArray terminal = ::ptsname(m_master);
    const QByteArray program = QFile::encodeName(QStringLiteral(FERROLO_CLI_PATH));
    std::vector<QByteArray> argumentBytes{program};
    for (const QString& argument : arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    // These pointers refer into argumentBytes, which must stay unchanged until execv; the list
    // must end with a null pointer.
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
        // Control characters echo as on a person's terminal, whatever the system's default.
        struct termios settings {};
        if (::tcgetattr(slave, &settings) == 0) {
            settings.c_lflag |= ECHO | ECHOCTL | ISIG;
            ::tcsetattr(slave, TCSANOW, &settings);
        }
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return true;
}

bool TerminalProgram::AwaitText(const QByteArray& text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Searching everything read so far finds text split across two reads, and returns at once if
    // it came earlier.
    while (!m_written.contains(text)) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        struct pollfd wait = {m_master, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the clock check, which decides whether to
        // give up.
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

bool TerminalProgram::Type(const QByteArray& bytes)
{
    return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

int TerminalProgram::AwaitExit(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // The terminal is drained, so that the program never waits to write.
        char buffer[4096];
        struct pollfd wait = {m_master, POLLIN, 0};
        // The 5 ms wait also paces the loop between checks for the child's end.
        if (::poll(&wait, 1, 5) > 0) {
            const ssize_t read = ::read(m_master, buffer, sizeof buffer);
            if (read > 0)
                m_written.append(buffer, int(read));
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            // What is still on its way through the terminal.
            while (::poll(&wait, 1, 50) > 0) {
                const ssize_t read = ::read(m_master, buffer, sizeof buffer);
                if (read <= 0)
                    break;
                m_written.append(buffer, int(read));
            }
            // A program ended by SIGINT, signal 2, gives 130.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return -1;
}

QStringList VisibleLines(const QByteArray& written)
{
    QStringList lines;
    QString line;
    int column = 0;
    for (const QChar ch : QString::fromUtf8(written)) {
        if (ch == QLatin1Char('\r')) {
            column = 0;
        } else if (ch == QLatin1Char('\n')) {
            lines.append(line);
            line.clear();
            column = 0;
        } else {
            // A carriage return moves the column but erases nothing: "[50%]\rDone" leaves "Done]".
            if (column < line.size())
                line[column] = ch;
            else
                line.append(ch);
            ++column;
        }
    }
    // Keeps a last line that has no line feed.
    if (!line.isEmpty())
        lines.append(line);
    for (QString& visible : lines) {
        while (visible.endsWith(QLatin1Char(' ')))
            visible.chop(1);
    }
    return lines;
}

#endif
