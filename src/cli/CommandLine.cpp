#include "cli/CommandLine.h"

#include "app/FerroloDlg.h"
#include "cli/ConsoleHost.h"

#include "FerroloVersion.h"

#include <QDir>

namespace {

const char kUsage[] =
    "usage: ferrolo [--global] [--yes] SOURCE PACKAGE_LOCATION\n"
    "       ferrolo --version | --help\n"
    "\n"
    "Packs the Vantora sites of SOURCE into PACKAGE_LOCATION (\"Prepare for Vantora\"),\n"
    "or with --global into PACKAGE_LOCATION/Archive/<name>.zpk (\"Prepare for Vantora Global\").\n"
    "\n"
    "  --global  make the Global archive instead of a package folder\n"
    "  --yes     answer Yes to every question (such as emptying a non-empty package folder)\n"
    "\n"
    "Exit status: 0 packed, 1 packed with errors (see PackLog.txt), 2 refused or stopped,\n"
    "64 wrong command line.\n";

// The fields expect absolute, clean paths without a trailing separator.
QString FieldPath(const QString& argument)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
}

int ExitStatusOf(const CFerroloDlg& dialog)
{
    if (dialog.m_runOutcome != RunOutcome::Completed)
        return kExitRefused;
    return dialog.m_nErrorCount > 0 ? kExitPackedWithErrors : kExitPacked;
}

} // namespace

int RunFerrolo(const QStringList& arguments, const TerminalState& terminal, QTextStream& input,
               QTextStream& output, QTextStream& errors)
{
    bool global = false;
    ConsoleOptions options;
    QStringList folders;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            if (argument == QLatin1String("--global")) {
                global = true;
            } else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y")) {
                options.answerYes = true;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                output << kUsage << Qt::flush;
                return kExitPacked;
            } else if (argument == QLatin1String("--version")) {
                output << "ferrolo " FERROLO_VERSION "\n" << Qt::flush;
                return kExitPacked;
            } else if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else {
                errors << "ferrolo: unknown option " << argument << "\n\n" << kUsage << Qt::flush;
                return kExitUsage;
            }
        } else {
            folders.append(argument);
        }
    }
    if (folders.size() != 2 || folders.at(0).isEmpty() || folders.at(1).isEmpty()) {
        errors << "ferrolo: expected SOURCE and PACKAGE_LOCATION\n\n" << kUsage << Qt::flush;
        return kExitUsage;
    }

    options.interactive = terminal.inputIsTerminal;
    options.drawProgress = terminal.errorsAreTerminal;
    ConsoleHost host(FieldPath(folders.at(0)), FieldPath(folders.at(1)), options, input, errors);
    CFerroloDlg dialog(host);
    if (global)
        dialog.OnPrepareGlobal();
    else
        dialog.OnPrepare();
    errors.flush();
    return ExitStatusOf(dialog);
}
