// The command-line program: ferrolo [options] SOURCE... PACKAGE_LOCATION runs one of the two
// prepare commands without a window for each source in turn, or with --dry-run looks at what
// a run would do.
#pragma once

#include "cli/Reports.h"

#include <QStringList>
#include <QTextStream>

struct TerminalState {
    bool inputIsTerminal = false;
    bool errorsAreTerminal = false;
};

// The program's arguments (without the program name) from main's argv. On POSIX each is
// taken as a file name's bytes, so that folder names that are not valid text come through.
QStringList ProgramArguments(int argc, char* argv[]);

// Runs the program with `arguments` (without the program name) and returns its exit status.
int RunFerrolo(const QStringList& arguments, const TerminalState& terminal, QTextStream& input,
               QTextStream& output, QTextStream& errors);
