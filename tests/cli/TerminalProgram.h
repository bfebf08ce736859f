// The real command-line program on a pseudo-terminal of its own, for the tests of what a
// person at a terminal sees and types. POSIX only.
#pragma once

#ifndef _WIN32

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// The real binary on a pseudo-terminal of its own: its standard streams are the terminal, and
// the terminal is its controlling one, so a typed Ctrl-C reaches it as SIGINT. The terminal
// echoes control characters as a terminal does by default ("^C" for Ctrl-C) unless the
// program turns that off.
class TerminalProgram {
public:
    TerminalProgram() = default;
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;
    // Kills the program when it is still running.
    ~TerminalProgram();

    // Starts the program with `arguments`; false when the terminal or process cannot be made.
    bool Start(const QStringList& arguments);
    // Reads what the program writes until `text` appeared; false after `timeoutMs`.
    bool AwaitText(const QByteArray& text, int timeoutMs);
    // Types `bytes` on the terminal.
    bool Type(const QByteArray& bytes);
    // The exit status once the program ended within `timeoutMs` (128 plus the signal that
    // ended it); -1 when it did not end.
    int AwaitExit(int timeoutMs);
    // Everything the program wrote so far, as the terminal gave it.
    const QByteArray& Written() const { return m_written; }

private:
    int m_master = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    QByteArray m_written;
};

// The lines a person sees on the terminal after `written`: a carriage return starts writing
// over the line from its left margin, a line feed ends it; trailing blanks are dropped.
QStringList VisibleLines(const QByteArray& written);

#endif
