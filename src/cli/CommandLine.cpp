#include "cli/CommandLine.h"

#include "pack/FerroloDlg.h"
#include "cli/ConsoleHost.h"
#include "cli/RunPlan.h"
#include "cli/StopSignals.h"
#include "pack/PackageVerify.h"
#include "pack/Preflight.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include "FerroloVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <system_error>

namespace {

const char kUsage[] =
    "usage: ferrolo [--global] [--yes [--force]] [--dry-run] [--json] [--quiet] [--remember]\n"
    "               [--checksums] [--full] SOURCE... PACKAGE_LOCATION\n"
    "       ferrolo --verify [--json] [--quiet] PACKAGE_FOLDER_OR_ZPK\n"
    "       ferrolo --version | --help\n"
    "\n"
    "Packs the Vantora sites of SOURCE into PACKAGE_LOCATION (\"Prepare for Vantora\"),\n"
    "or with --global into PACKAGE_LOCATION/Archive/<name>.zpk (\"Prepare for Vantora Global\",\n"
    "which also writes SWLocation.xml into SOURCE). Prints the package folder or the archive\n"
    "it made on standard output; messages go to standard error.\n"
    "Several sources are packed in turn, each ordinary run into PACKAGE_LOCATION/<source name>,\n"
    "each Global run into PACKAGE_LOCATION, with one result line each on standard error; two\n"
    "sources of one name are refused before anything runs.\n"
    "\n"
    "  --global    make the Global archive instead of a package folder\n"
    "  -y, --yes   answer Yes to every question (such as emptying a non-empty package folder),\n"
    "              except emptying a folder with Vantora sites that this program did not pack\n"
    "              from the same SOURCE (the folder of a run from it that never finished, as\n"
    "              this user's records show, counts as packed; a marker line alone does not)\n"
    "  --force     with --yes, empty such a folder too\n"
    "  -n, --dry-run  check everything a run would check and write nothing: the input checks,\n"
    "              the sites, what would be copied, the space, every site's linked files\n"
    "  --json      print one JSON document on standard output instead (the run's result,\n"
    "              or the dry run's report; with several sources a list of them)\n"
    "  -q, --quiet print only errors on standard error, and no progress line\n"
    "  --remember  store the two folders for the window, as a run in the window does\n"
    "  --checksums write SHA256SUMS at the top of the package folder, which `sha256sum -c`\n"
    "              and --verify check (not with --global: an archive carries its own checks)\n"
    "  --full      copy every file anew; without it a run into the folder of an earlier\n"
    "              package of SOURCE keeps each file that changed neither in SOURCE nor in\n"
    "              the package since this program copied it (as a hard link, not a copy)\n"
    "\n"
    "Exit status: 0 done, 1 done with errors logged (see PackLog.txt), 2 refused or stopped\n"
    "(also when another run packs into the same folder), 3 nothing usable made (the archive\n"
    "could not be written), 64 wrong command line, 129/130/143 stopped by SIGHUP (the\n"
    "terminal closed)/SIGINT/SIGTERM (the unfinished package removed and an earlier package\n"
    "put back; when it cannot be, a message names the folder left).\n"
    "With --dry-run: 0 a run would succeed, 1 it would log errors, 2 it would be refused.\n"
    "With several sources: the worst status of the runs, which is the highest (a stop by a\n"
    "signal, then nothing made, refused, errors logged, done); a stop by a signal ends the\n"
    "command, and the sources after it are not packed.\n"
    "\n"
    "--verify checks a package folder or .zpk archive that was received, and writes nothing:\n"
    "every byte (the archive's CRC-32s, or the folder's SHA256SUMS; a folder without one is\n"
    "checked for its meaning only, and the verdict says that its files' contents were not\n"
    "checked: pack with --checksums to send one that can be), the sites, their documents and\n"
    "GUIDs, and every link. Nothing outside a package folder is opened: a link in it that leads\n"
    "out, a pipe or a device is damage. A path that is a link is checked as what it leads to.\n"
    "It prints one line per problem, then a verdict (--json: one document). Exit status: 0\n"
    "sound (for a folder without SHA256SUMS: in its meaning), 1 problems found, 2 cannot be read.\n";

struct Options {
    bool verify = false;
    bool global = false;
    bool dryRun = false;
    bool json = false;
    bool remember = false;
    bool checksums = false;
    bool full = false;
    ConsoleOptions console;
    QStringList folders;
};

enum class Parse { Run, Help, Version, Wrong };

// --verify takes one path, and of the other options only --json and --quiet.
Parse CheckVerifyArguments(const Options& options, QTextStream& errors)
{
    if (options.global || options.dryRun || options.remember || options.checksums || options.full
        || options.console.answerYes || options.console.force) {
        errors << "ferrolo: --verify takes only --json and --quiet\n\n" << kUsage << Qt::flush;
        return Parse::Wrong;
    }
    if (options.folders.size() != 1 || options.folders.at(0).isEmpty()) {
        errors << "ferrolo: expected PACKAGE_FOLDER_OR_ZPK\n\n" << kUsage << Qt::flush;
        return Parse::Wrong;
    }
    return Parse::Run;
}

Parse ParseArguments(const QStringList& arguments, Options& options, QTextStream& errors)
{
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.folders.append(argument);
        } else if (argument == QLatin1String("--verify")) {
            options.verify = true;
        } else if (argument == QLatin1String("--global")) {
            options.global = true;
        } else if (argument == QLatin1String("--yes") || argument == QLatin1String("-y")) {
            options.console.answerYes = true;
        } else if (argument == QLatin1String("--force")) {
            options.console.force = true;
        } else if (argument == QLatin1String("--dry-run") || argument == QLatin1String("-n")) {
            options.dryRun = true;
        } else if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--quiet") || argument == QLatin1String("-q")) {
            options.console.quiet = true;
        } else if (argument == QLatin1String("--remember")) {
            options.remember = true;
        } else if (argument == QLatin1String("--checksums")) {
            options.checksums = true;
        } else if (argument == QLatin1String("--full")) {
            options.full = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return Parse::Help;
        } else if (argument == QLatin1String("--version")) {
            return Parse::Version;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else {
            errors << "ferrolo: unknown option " << argument << "\n\n" << kUsage << Qt::flush;
            return Parse::Wrong;
        }
    }
    if (options.verify)
        return CheckVerifyArguments(options, errors);
    if (options.checksums && options.global) {
        errors << "ferrolo: --checksums is for a package folder, not with --global\n\n" << kUsage
               << Qt::flush;
        return Parse::Wrong;
    }
    if (options.folders.size() < 2 || options.folders.contains(QString())) {
        errors << "ferrolo: expected SOURCE... and PACKAGE_LOCATION\n\n" << kUsage << Qt::flush;
        return Parse::Wrong;
    }
    return Parse::Run;
}

// The fields expect absolute, clean paths without a trailing separator.
QString FieldPath(const QString& argument)
{
    // Made absolute by the file system's own bytes: a current folder whose name is not UTF-8
    // stays what it is.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(ToFsPath(argument), error);
    return QDir::toNativeSeparators(QDir::cleanPath(error ? argument : FromFsPath(absolute)));
}

// The document in ASCII: every character beyond it is written as a \uXXXX escape (they occur
// only inside strings), so that no console encoding can change a path on its way out.
QString JsonText(const QJsonDocument& json)
{
    const QString text = QString::fromUtf8(json.toJson(QJsonDocument::Indented));
    QString ascii;
    ascii.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            ascii += ch;
        else
            ascii += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
    }
    return ascii;
}

// Writes `path` and a line end: to a device as the file system's bytes, so that a name that
// is not UTF-8 reaches a script unchanged; to a string as the lossless text.
void WritePath(QTextStream& output, const QString& path)
{
    QIODevice* device = output.device();
    if (!device) {
        output << path << '\n';
        return;
    }
    output.flush();
    device->write(NativePathBytes(path) + '\n');
}

// The runs the command asks for, one per source before the last folder.
std::vector<PlannedRun> PlannedRuns(const Options& options)
{
    QStringList sources;
    for (int i = 0; i + 1 < options.folders.size(); ++i)
        sources.append(FieldPath(options.folders.at(i)));
    return PlanRuns(sources, FieldPath(options.folders.last()), options.global);
}

// One document for a single run, as it always was; a list for several.
QJsonDocument ResultsDocument(const QJsonArray& results)
{
    return results.size() == 1 ? QJsonDocument(results.first().toObject()) : QJsonDocument(results);
}

int RunPreflightCommand(const Options& options, QTextStream& output, QTextStream& errors)
{
    const std::vector<PlannedRun> runs = PlannedRuns(options);
    const QString planRefusal = PlanRefusal(runs, options.global);
    if (!planRefusal.isEmpty())
        errors << "ferrolo: " << planRefusal << Qt::endl;
    int status = kExitPacked;
    QJsonArray results;
    for (const PlannedRun& run : runs) {
        PreflightReport report =
            RunPreflight(run.source, run.packageField, options.global, options.console.answerYes,
                         options.console.force, options.full);
        if (!planRefusal.isEmpty())
            report.refusals.prepend(planRefusal);
        status = WorseExitStatus(status, PreflightExitStatus(report));
        if (options.json)
            results.append(PreflightJson(report));
        else
            output << PreflightText(report);
    }
    if (options.json)
        output << JsonText(ResultsDocument(results));
    output.flush();
    return status;
}

// What one run of a prepare command ended with.
struct RunResult {
    int status = kExitPacked;
    QString outcome;     // as the JSON names it
    QString reason;      // the message that ended it, or what a stop left
    QString resultPath;  // what it made; empty when nothing
    QJsonObject json;
};

RunResult RunOnePrepare(const Options& options, const PlannedRun& planned, QTextStream& input,
                        QTextStream& errors)
{
    QElapsedTimer clock;
    clock.start();
    ConsoleOptions console = options.console;
    console.global = options.global;
    ConsoleHost host(planned.source, planned.packageField, console, input, errors);
    CFerroloDlg dialog(host);
    dialog.m_bRememberFolders = options.remember;
    dialog.m_bWriteChecksums = options.checksums;
    dialog.m_bFullCopy = options.full;
    if (options.global)
        dialog.OnPrepareGlobal();
    else
        dialog.OnPrepare();

    RunResult result;
    result.status = RunExitStatus(dialog);
    result.outcome = RunOutcomeName(dialog);
    const bool stopped = dialog.m_runOutcome == RunOutcome::Cancelled;
    result.reason = stopped ? StopText(dialog) : host.Reason();
    // The progress line is gone by now: the stop's line starts at the left margin.
    if (stopped)
        errors << result.reason << Qt::endl;
    // The input checks end without a word on a package folder that cannot be measured (a
    // file in its place): the dry run, which writes nothing, names the cause.
    if (result.reason.isEmpty() && dialog.m_runOutcome == RunOutcome::Refused) {
        const PreflightReport report =
            RunPreflight(planned.source, planned.packageField, options.global,
                         options.console.answerYes, options.console.force);
        result.reason = report.refusals.value(0, QStringLiteral("The run was refused."));
        errors << kCaptionError << ": " << result.reason << Qt::endl;
    }
    errors.flush();
    if (dialog.m_runOutcome == RunOutcome::Completed)
        result.resultPath = dialog.m_strResultPath;
    result.json = RunResultJson(dialog, options.global, clock.elapsed(), result.reason);
    return result;
}

// The line that tells the result of run `number` of `count`.
QString ResultLine(int number, int count, const PlannedRun& run, const RunResult& result)
{
    QString line = QStringLiteral("Result %1 of %2: %3: %4").arg(number).arg(count).arg(result.outcome, run.source);
    if (!result.resultPath.isEmpty())
        line += QStringLiteral(" -> ") + result.resultPath;
    if (!result.reason.isEmpty())
        line += QStringLiteral(": ") + result.reason.section(QLatin1Char('\n'), 0, 0);
    return line;
}

int RunPrepareCommand(const Options& options, QTextStream& input, QTextStream& output,
                      QTextStream& errors)
{
    const std::vector<PlannedRun> runs = PlannedRuns(options);
    const int count = int(runs.size());
    QJsonArray results;
    const QString planRefusal = PlanRefusal(runs, options.global);
    if (!planRefusal.isEmpty()) {
        errors << "ferrolo: " << planRefusal << Qt::endl;
        for (const PlannedRun& run : runs)
            results.append(UnrunResultJson(run.source, options.global, QStringLiteral("refused"),
                                           kExitRefused, planRefusal));
        if (options.json)
            output << JsonText(ResultsDocument(results)) << Qt::flush;
        return kExitRefused;
    }

    int status = kExitPacked;
    for (int i = 0; i < count; ++i) {
        const PlannedRun& run = runs[size_t(i)];
        // A stop ends the command: what is left is not begun.
        if (StopSignalReceived() != 0) {
            // Even when the stop came after the last run's work was done: the command is not.
            status = WorseExitStatus(status, kExitSignalBase + StopSignalReceived());
            const QString notStarted = QStringLiteral("Not started: ") + run.source;
            errors << notStarted << Qt::endl;
            results.append(UnrunResultJson(run.source, options.global,
                                           QStringLiteral("not_started"), QJsonValue(),
                                           notStarted));
            continue;
        }
        if (count > 1 && !options.console.quiet)
            errors << QStringLiteral("Packing %1 of %2: %3 -> %4").arg(i + 1).arg(count).arg(run.source, run.packageField)
                   << Qt::endl;
        const RunResult result = RunOnePrepare(options, run, input, errors);
        status = WorseExitStatus(status, result.status);
        results.append(result.json);
        if (count > 1 && (!options.console.quiet || result.status != kExitPacked))
            errors << ResultLine(i + 1, count, run, result) << Qt::endl;
        if (!options.json && !result.resultPath.isEmpty())
            WritePath(output, result.resultPath);
    }
    if (options.json)
        output << JsonText(ResultsDocument(results));
    output.flush();
    return status;
}

// The check of a received package, with the progress line of a run on a terminal.
int RunVerifyCommand(const Options& options, const TerminalState& terminal, QTextStream& input,
                     QTextStream& output, QTextStream& errors)
{
    ConsoleOptions console = options.console;
    console.drawProgress = terminal.errorsAreTerminal && !console.quiet;
    const QString path = FieldPath(options.folders.at(0));
    ConsoleHost host(path, QString(), console, input, errors);
    const VerifyReport report = VerifyPackageWithHost(path, host);
    errors.flush();
    if (options.json)
        output << JsonText(QJsonDocument(VerifyJson(report)));
    else
        output << VerifyReportText(report);
    output.flush();
    return VerifyExitStatus(report);
}

} // namespace

QStringList ProgramArguments(int argc, char* argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv is in the ANSI code page there; Qt reads the wide command line.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    arguments = QCoreApplication::arguments();
    arguments.removeFirst();
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(FromFsPath(std::filesystem::path(argv[i])));
#endif
    return arguments;
}

int RunFerrolo(const QStringList& arguments, const TerminalState& terminal, QTextStream& input,
               QTextStream& output, QTextStream& errors)
{
    Options options;
    switch (ParseArguments(arguments, options, errors)) {
    case Parse::Help:
        output << kUsage << Qt::flush;
        return kExitPacked;
    case Parse::Version:
        output << "ferrolo " FERROLO_VERSION "\n" << Qt::flush;
        return kExitPacked;
    case Parse::Wrong:
        return kExitUsage;
    case Parse::Run:
        break;
    }
    if (options.verify)
        return RunVerifyCommand(options, terminal, input, output, errors);
    if (options.dryRun)
        return RunPreflightCommand(options, output, errors);
    options.console.interactive = terminal.inputIsTerminal;
    options.console.drawProgress = terminal.errorsAreTerminal && !options.console.quiet;
    return RunPrepareCommand(options, input, output, errors);
}
