#include "cli/CommandLine.h"

#include "pack/FerroloDlg.h"
#include "cli/CommandLineOptions.h"
#include "cli/ConsoleHost.h"
#include "cli/RunPlan.h"
#include "cli/StopSignals.h"
#include "pack/PackageVerify.h"
#include "pack/Preflight.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

#include "FerroloVersion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <system_error>

namespace {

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

// Wrong means that the message and the usage text are already on the error stream, so the caller
// just returns the status.
enum class Parse { Run, Help, Version, Wrong };

// What the parser found, one line per option of the table (cli/CommandLineOptions).
Options OptionsFrom(const QCommandLineParser& parser)
{
    Options options;
    options.verify = parser.isSet(QStringLiteral("verify"));
    options.global = parser.isSet(QStringLiteral("global"));
    options.console.answerYes = parser.isSet(QStringLiteral("yes"));
    options.console.force = parser.isSet(QStringLiteral("force"));
    options.dryRun = parser.isSet(QStringLiteral("dry-run"));
    options.json = parser.isSet(QStringLiteral("json"));
    options.console.quiet = parser.isSet(QStringLiteral("quiet"));
    options.remember = parser.isSet(QStringLiteral("remember"));
    options.checksums = parser.isSet(QStringLiteral("checksums"));
    options.full = parser.isSet(QStringLiteral("full"));
    options.folders = parser.positionalArguments();
    return options;
}

// A wrong command line gets one line that says what is wrong, and where to read more.
Parse WrongUsage(const QString& problem, QTextStream& errors)
{
    errors << "ferrolo: " << problem << "\nTry 'ferrolo --help' for more information.\n"
           << Qt::flush;
    return Parse::Wrong;
}

// "unknown option --fast", "unknown options -x, --fast": the parser gives the names bare.
QString UnknownOptionsText(const QStringList& names)
{
    QStringList typed;
    for (const QString& name : names)
        typed.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    return (typed.size() == 1 ? QStringLiteral("unknown option ") : QStringLiteral("unknown options "))
           + typed.join(QStringLiteral(", "));
}

// An option that --verify does not take, such as --global; empty when there is none.
QString OptionsVerifyRefuses(const QCommandLineParser& parser)
{
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        if (!(spec.commands & kVerifyCommand) && parser.isSet(QLatin1String(spec.longName)))
            return QStringLiteral("--verify does not take ") + LongOptionName(spec);
    }
    return QString();
}

Parse ParseArguments(const QStringList& arguments, Options& options, QTextStream& errors)
{
    QCommandLineParser parser;
    // -yq is -y -q.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs())
        parser.addOption(QCommandLineOption(OptionNames(spec), QString::fromLatin1(spec.summary)));
    // The parser takes the first argument for the program's name.
    if (!parser.parse(QStringList{QStringLiteral("ferrolo")} + arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return WrongUsage(unknown.isEmpty() ? parser.errorText() : UnknownOptionsText(unknown),
                          errors);
    }
    if (parser.isSet(QStringLiteral("help")))
        return Parse::Help;
    if (parser.isSet(QStringLiteral("version")))
        return Parse::Version;
    options = OptionsFrom(parser);
    if (options.verify) {
        const QString foreign = OptionsVerifyRefuses(parser);
        if (!foreign.isEmpty())
            return WrongUsage(foreign, errors);
        if (options.folders.size() != 1 || options.folders.at(0).isEmpty())
            return WrongUsage(QStringLiteral("--verify expects one PACKAGE_FOLDER_OR_ZPK"), errors);
        return Parse::Run;
    }
    if (options.checksums && options.global)
        return WrongUsage(QStringLiteral("--checksums is for a package folder, not with --global"),
                          errors);
    if (options.folders.size() < 2 || options.folders.contains(QString()))
        return WrongUsage(QStringLiteral("expected SOURCE... and PACKAGE_LOCATION"), errors);
    return Parse::Run;
}

// The fields expect absolute, clean paths without a trailing separator.
QString FieldPath(const QString& argument)
{
    // Made absolute by the file system's own bytes: a current folder whose name is not UTF-8
    // stays what it is.
    std::error_code error;
    // Uses the error code form, which does not throw when the current folder can not be read; the
    // argument is then cleaned as it was typed. In /home/u, "a/../b/" becomes /home/u/b. The
    // cleaning works on the text alone and follows no symbolic links.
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
    // The bytes below bypass the stream's buffer, so text still held in it must go out first or it
    // would appear after the path.
    output.flush();
    device->write(NativePathBytes(path) + '\n');
}

// The runs the command asks for, one per source before the last folder.
std::vector<PlannedRun> PlannedRuns(const Options& options)
{
    // With the folders a, b and out, the loop takes a and b and leaves out as the package location
    // for both. The parser has made sure of two folders, so the last one exists and there is at
    // least one source.
    QStringList sources;
    for (int i = 0; i + 1 < options.folders.size(); ++i)
        sources.append(FieldPath(options.folders.at(i)));
    return PlanRuns(sources, FieldPath(options.folders.last()), options.global);
}

// One document for a single run, as it always was; a list for several.
QJsonDocument ResultsDocument(const QJsonArray& results)
{
    // A reader of the JSON must expect both shapes: an object for one source, an array for
    // several.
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
    // The outcome and the source go in with one call, which replaces both in a single pass: a
    // source folder named "a%4" keeps its name instead of having the mark filled in.
    QString line = QStringLiteral("Result %1 of %2: %3: %4").arg(number).arg(count).arg(result.outcome, run.source);
    if (!result.resultPath.isEmpty())
        line += QStringLiteral(" -> ") + result.resultPath;
    // Just the first line of the reason is used, so that the result stays on one line: "A\nB" adds
    // ": A".
    if (!result.reason.isEmpty())
        line += QStringLiteral(": ") + result.reason.section(QLatin1Char('\n'), 0, 0);
    return line;
}

// Packs the sources one after another. A run that fails does not keep the next one from starting;
// a refused plan or a stop signal does.
int RunPrepareCommand(const Options& options, QTextStream& input, QTextStream& output,
                      QTextStream& errors)
{
    const std::vector<PlannedRun> runs = PlannedRuns(options);
    const int count = int(runs.size());
    QJsonArray results;
    // Judged for all sources together before the first run begins, so a conflict between two of
    // them leaves nothing half done.
    const QString planRefusal = PlanRefusal(runs, options.global);
    if (!planRefusal.isEmpty()) {
        errors << "ferrolo: " << planRefusal << Qt::endl;
        // Gives each source an entry of its own, so the JSON has the same shape as after real
        // runs.
        for (const PlannedRun& run : runs)
            results.append(UnrunResultJson(run.source, options.global, QStringLiteral("refused"),
                                           kExitRefused, planRefusal));
        if (options.json)
            output << JsonText(ResultsDocument(results)) << Qt::flush;
        return kExitRefused;
    }

    // Holds the worst status so far, so a later success can not hide an earlier failure: runs that
    // end with 0, 2 and 1 give 2.
    int status = kExitPacked;
    for (int i = 0; i < count; ++i) {
        const PlannedRun& run = runs[size_t(i)];
        // A stop ends the command: what is left is not begun.
        if (StopSignalReceived() != 0) {
            // Even when the stop came after the last run's work was done: the command is not.
            status = WorseExitStatus(status, kExitSignalBase + StopSignalReceived());
            const QString notStarted = QStringLiteral("Not started: ") + run.source;
            errors << notStarted << Qt::endl;
            // The null value stands where a refused run passes its exit status, because a run that
            // was not started has none.
            results.append(UnrunResultJson(run.source, options.global,
                                           QStringLiteral("not_started"), QJsonValue(),
                                           notStarted));
            // Goes on instead of leaving the loop, so that each remaining source is named in the
            // messages and in the JSON.
            continue;
        }
        // With a single source there is nothing to number, so neither this line nor the result
        // line is printed.
        if (count > 1 && !options.console.quiet)
            errors << QStringLiteral("Packing %1 of %2: %3 -> %4").arg(i + 1).arg(count).arg(run.source, run.packageField)
                   << Qt::endl;
        const RunResult result = RunOnePrepare(options, run, input, errors);
        status = WorseExitStatus(status, result.status);
        results.append(result.json);
        // --quiet hides the result lines of runs that went well; one with any other status is
        // still reported.
        if (count > 1 && (!options.console.quiet || result.status != kExitPacked))
            errors << ResultLine(i + 1, count, run, result) << Qt::endl;
        // A path is written as soon as its run ends, while the JSON has to wait until the whole
        // list is known.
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
    // Progress is drawn on the error stream, so it is that stream which must be a terminal; output
    // sent to a file does not turn it off.
    console.drawProgress = terminal.errorsAreTerminal && !console.quiet;
    const QString path = FieldPath(options.folders.at(0));
    // The checked path takes the place of the source, and the package field is empty because
    // nothing is packed.
    ConsoleHost host(path, QString(), console, input, errors);
    const VerifyReport report = VerifyPackageWithHost(path, host);
    // Sends out the messages of the check first, so that on a shared terminal they stand above the
    // report.
    errors.flush();
    if (options.json)
        output << JsonText(QJsonDocument(VerifyJson(report)));
    else
        output << VerifyReportText(report);
    output.flush();
    return VerifyExitStatus(report);
}

} // namespace

// Returns the arguments without the program's name. On Windows a QCoreApplication must exist
// before the call, since the list is read from it and its first entry is removed without a check.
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
    // Goes through the file system's path type and not a text decoder, so a folder name that is
    // not valid UTF-8 can still be opened later.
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
        output << UsageText() << Qt::flush;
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
