/*
 * Turns the window program's command line into one action and an exit status. The arguments are
 * parsed twice: AnswerBeforeTheWindow acts only on help, version and a missing display, while Qt's
 * own options are still in the list; RunMainWindow parses what CFerroloApp::Run passes on and also
 * reports errors. ParseWindowArguments only fills a WindowOptions, and its callers do the printing
 * and open the window. PrepareAttributes has to come before the CFerroloApp object is constructed,
 * and Run after it.
 */
#include "app/FerroloApp.h"

#include "app/AboutDlg.h"
#include "app/FerroloWindow.h"
#include "app/Screenshots.h"
#include "FerroloVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

// The moment that a screenshot option names; none for any other argument.
std::optional<ScreenshotMoment> ScreenshotOptionMoment(const QString& argument)
{
    static const std::pair<const char*, ScreenshotMoment> options[] = {
        {"--screenshot", ScreenshotMoment::Start},
        {"--screenshot-running", ScreenshotMoment::Running},
        {"--screenshot-after-run", ScreenshotMoment::AfterRun},
        {"--screenshot-stopped", ScreenshotMoment::Stopped},
        {"--screenshot-refusal", ScreenshotMoment::Refusal},
        {"--screenshot-check", ScreenshotMoment::CheckReport},
    };
    for (const auto& [name, moment] : options) {
        // The whole argument has to match, so `--screenshot` does not catch `--screenshot-running`
        // and the order of the table does not matter.
        if (argument == QLatin1String(name))
            return moment;
    }
    return std::nullopt;
}

// Resolves a relative argument against the current directory and tidies it: `out/../in/` given in
// `/work` becomes `/work/in`, with the platform's separators. It serves the archive's path as well
// as folders. ParseWindowArguments refuses empty names before calling it.
QString AbsoluteFolder(const QString& argument)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
}

} // namespace

// Reads from left to right and stops at the first error, --help or --version, so `--help --bogus`
// gives the help and `--bogus --help` an error. At most one of `error`, `help` and `version` is
// therefore set. Fields filled before an error keep their values, so `error` has to be looked at
// before the folders and the screenshot are used.
WindowOptions ParseWindowArguments(const QStringList& arguments)
{
    WindowOptions options;
    QStringList folders;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const auto moment = ScreenshotOptionMoment(argument);
        if (moment) {
            // The next argument is the file name whatever it looks like: `--screenshot --help`
            // names a file `--help`. Only a missing or empty one is an error.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                options.error = QStringLiteral("%1 needs a file name").arg(argument);
                return options;
            }
            // A stored file name shows that a screenshot option came earlier; this works because
            // empty names were refused just above.
            if (!options.screenshotFile.isEmpty()) {
                options.error = QStringLiteral("only one screenshot at a time");
                return options;
            }
            // Stepping `i` over the file name keeps the loop from collecting it as a folder.
            options.screenshotFile = arguments.at(++i);
            options.screenshotMoment = *moment;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            return options;
        } else if (argument == QLatin1String("--version")) {
            options.version = true;
            return options;
        } else if (argument.startsWith(QLatin1String("--"))) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else {
            folders.append(argument);
        }
    }
    // Only an existing file with the suffix zpk, in upper or lower case, is taken for
    // verification. A directory called `x.zpk` or a path that does not exist goes on as the source
    // folder, and so does an archive given together with a screenshot option.
    if (folders.size() == 1 && options.screenshotFile.isEmpty()) {
        const QFileInfo given(folders.first());
        if (given.isFile() && given.suffix().compare(QLatin1String("zpk"), Qt::CaseInsensitive) == 0) {
            options.archiveToVerify = AbsoluteFolder(folders.first());
            return options;
        }
    }
    if (folders.size() > 2) {
        options.error =
            QStringLiteral("give at most two folders: the source and the package location");
        return options;
    }
    // An argument given as "" still counts in the list, so it is refused here before
    // AbsoluteFolder would resolve it.
    if (folders.contains(QString())) {
        options.error = QStringLiteral("a folder name is empty");
        return options;
    }
    if (!folders.isEmpty())
        options.sourceFolder = AbsoluteFolder(folders.at(0));
    if (folders.size() == 2)
        options.packageFolder = AbsoluteFolder(folders.at(1));
    // The moments other than Start act on both folders, so one is not enough. Plain `--screenshot`
    // accepts none, one or two.
    if (options.screenshotMoment != ScreenshotMoment::Start && folders.size() != 2)
        options.error = QStringLiteral("this screenshot needs both folders");
    return options;
}

QString WindowUsage()
{
    return QStringLiteral("usage: vantora-ferrolo [--screenshot FILE | "
                          "--screenshot-running FILE |\n"
                          "                        --screenshot-after-run FILE | "
                          "--screenshot-check FILE |\n"
                          "                        --screenshot-stopped FILE | "
                          "--screenshot-refusal FILE]\n"
                          "                       [SOURCE [PACKAGE_LOCATION]]\n"
                          "       vantora-ferrolo --help | --version");
}

QString WindowHelp()
{
    // The help begins with the usage text, so a new screenshot option needs an entry in both texts
    // as well as in the table of ScreenshotOptionMoment.
    return WindowUsage()
           + QStringLiteral(
               "\n\n"
               "Opens the Vantora Ferrolo window. SOURCE and PACKAGE_LOCATION fill their\n"
               "fields; the folders remembered from the last run fill the others. A .zpk\n"
               "archive given alone is verified.\n\n"
               "  --screenshot FILE          save a picture of the starting window and end\n"
               "  --screenshot-running FILE  pack SOURCE into PACKAGE_LOCATION, save a picture\n"
               "                             during the copy, then stop the run (its package\n"
               "                             is deleted)\n"
               "  --screenshot-after-run FILE  pack SOURCE into PACKAGE_LOCATION and save a\n"
               "                             picture of the window with the run's result\n"
               "  --screenshot-check FILE    check SOURCE and PACKAGE_LOCATION (nothing is\n"
               "                             written) and save a picture of the report\n"
               "  --screenshot-stopped FILE  pack SOURCE into PACKAGE_LOCATION, stop the run\n"
               "                             during the copy and save a picture of what the\n"
               "                             window then says\n"
               "  --screenshot-refusal FILE  pack SOURCE into PACKAGE_LOCATION and save a\n"
               "                             picture of the window beside the run's first\n"
               "                             message (a refusal of the input checks)\n"
               "  (the screenshots of a run answer every question No and leave the\n"
               "  remembered folders as they were; under a window manager the pictures\n"
               "  of the window hold its title bar)\n"
               "  -h, --help                 show this help and end\n"
               "  --version                  show the version and end\n\n"
               "Exit status: 0 done, 1 screenshot not saved, 2 no display, 64 wrong command line.\n"
               "The command-line program is ferrolo (see ferrolo --help).");
}

namespace {

// --help and --version; false when the command line asks for neither.
bool PrintHelpOrVersion(const WindowOptions& options)
{
    if (options.help)
        std::printf("%s\n", qPrintable(WindowHelp()));
    else if (options.version)
        std::printf("vantora-ferrolo %s\n", FERROLO_VERSION);
    else
        return false;
    std::fflush(stdout);
    return true;
}

// On X11 and Wayland systems Qt aborts when it finds no display; the user deserves one line.
bool NoDisplayAtAll(const QStringList& arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // One variable with a value is enough to let Qt try: QT_QPA_PLATFORM=offscreen, for example,
    // needs no display. A variable that is set but empty counts as missing.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return false;
    }
    // A platform chosen on the command line counts like QT_QPA_PLATFORM. Only the beginning is
    // compared, so a value attached to the option does not matter.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("-platform"))
            || argument.startsWith(QLatin1String("--platform")))
            return false;
    }
    return true;
#else
    Q_UNUSED(arguments);
    return false;
#endif
}

} // namespace

// Returns the exit status when the program can end without a window, or -1 when it has to go on.
// Help and version come before the display test so that they also work in a plain terminal
// session; 2 is the status that WindowHelp gives for no display.
int AnswerBeforeTheWindow(const QStringList& arguments)
{
    // Qt's own options (-platform, -style) are still among the arguments here: a wrong
    // command line is told once the application has taken them out.
    if (PrintHelpOrVersion(ParseWindowArguments(arguments)))
        return 0;
    if (NoDisplayAtAll(arguments)) {
        std::fprintf(stderr,
                     "vantora-ferrolo: no display found (DISPLAY and WAYLAND_DISPLAY are not "
                     "set); start it in a desktop session\n");
        return 2;
    }
    return -1;
}

// Must run before the application object exists, because Qt 5 reads the scaling attribute while
// constructing it. With Qt 6 the body is empty: high-DPI scaling is always on there.
void CFerroloApp::PrepareAttributes()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Sizes in device-independent pixels, so the window scales with the display's resolution.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

// QApplication takes the options it knows, such as -platform and -style, out of argc and argv. It
// keeps referring to both, so they have to stay valid as long as this object lives.
CFerroloApp::CFerroloApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // A QSettings object built without names finds its store through these two, so changing either
    // one would lead such an object to a different store.
    setOrganizationName(QStringLiteral("Brenlow"));
    setApplicationName(QStringLiteral("Vantora Ferrolo"));
    setWindowIcon(ApplicationIcon());
}

int CFerroloApp::Run()
{
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program's name, which ParseWindowArguments would count as a folder.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return RunMainWindow(arguments);
}

// The window is constructed only once the command line is accepted and asks for neither help nor
// version. After that the first case that applies decides: a screenshot of a run, a screenshot of
// the starting window, or the window itself, with or without an archive to verify. The screenshot
// functions supply their own exit status.
int RunMainWindow(const QStringList& arguments)
{
    const WindowOptions options = ParseWindowArguments(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "vantora-ferrolo: %s\n%s\n", qPrintable(options.error),
                     qPrintable(WindowUsage()));
        return 64;
    }
    if (PrintHelpOrVersion(options))
        return 0;

    CFerroloWindow window;
    if (options.screenshotMoment != ScreenshotMoment::Start)
        return SaveRunScreenshot(window, options.screenshotMoment, options.screenshotFile,
                                 options.sourceFolder, options.packageFolder);
    window.PrefillFolders(options.sourceFolder, options.packageFolder);
    if (!options.screenshotFile.isEmpty())
        return SaveStartScreenshot(window, options.screenshotFile);
    // The zero timer fires only once exec() turns the event loop, so the verification starts from
    // within the running window. The lambda holds `window` and `options` by reference, which works
    // because both live until exec() has returned.
    if (!options.archiveToVerify.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.VerifyPackage(options.archiveToVerify); });

    // The dialog's result is dropped: however the window is closed, the status is 0.
    window.exec();
    return 0;
}
