// The command-line program: ferrolo [--global] [--yes [--force]] SOURCE PACKAGE_LOCATION runs
// one of the two prepare commands without a window.
#pragma once

#include <QStringList>
#include <QTextStream>

// Exit statuses of the program.
enum ExitStatus {
    kExitPacked = 0,         // the run reached the pack log with no error line
    kExitPackedWithErrors = 1,  // it reached the pack log with error lines
    kExitRefused = 2,        // the command was refused or a step stopped it
    kExitUsage = 64,         // the command line was wrong
    kExitSignalBase = 128,   // plus the signal that stopped the run: 130 SIGINT, 143 SIGTERM
};

struct TerminalState {
    bool inputIsTerminal = false;
    bool errorsAreTerminal = false;
};

// Runs the program with `arguments` (without the program name) and returns its exit status.
int RunFerrolo(const QStringList& arguments, const TerminalState& terminal, QTextStream& input,
               QTextStream& output, QTextStream& errors);
