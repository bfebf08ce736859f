// ferrolo: the two prepare commands of Vantora Ferrolo without a window.
#include "cli/CommandLine.h"
#include "cli/StopSignals.h"
#include "platform/SystemServices.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define STDIN_FILENO 0
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Comes before RunFerrolo, so that a signal during the run finds the handler in place.
    InstallStopSignalHandlers();
    IgnoreFileSizeLimitSignal();
    const QStringList arguments = ProgramArguments(argc, argv);

    QTextStream input(stdin);
    QTextStream output(stdout);
    QTextStream errors(stderr);
    const TerminalState terminal{isatty(STDIN_FILENO) != 0, isatty(STDERR_FILENO) != 0};
    // Standard input is preferred, then standard error; -1 makes the call do nothing when neither
    // is a terminal.
    HideControlEcho(terminal.inputIsTerminal ? STDIN_FILENO
                    : terminal.errorsAreTerminal ? STDERR_FILENO
                                                 : -1);
    const int status = RunFerrolo(arguments, terminal, input, output, errors);
    // Terminal settings outlive the process, so without this the shell would keep the hidden echo.
    RestoreControlEcho();
    return status;
}
