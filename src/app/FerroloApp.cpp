#include "app/FerroloApp.h"

#include "app/AboutDlg.h"
#include "app/EventLoopWait.h"
#include "app/FerroloWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <climits>
#include <cstdio>
#include <functional>

namespace {

QString AbsoluteFolder(const QString& argument)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
}

// How long the running screenshot waits for the copy to begin, and then for the time
// estimate that follows a few seconds of steady work.
constexpr int kCopyWaitMs = 60000;
constexpr int kEstimateWaitMs = 6000;

int SaveRunningScreenshot(CFerroloWindow& window, const WindowOptions& options)
{
    window.SetMessageResponder(
        [](const QString& text, const QString&, MessageIcon, MessageButtons buttons) {
            std::fprintf(stderr, "vantora-ferrolo: %s\n", qPrintable(text));
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
        });
    window.SetFieldTexts(options.sourceFolder, options.packageFolder);
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("prepareButton"))->click();

    // The latest look at the window while its line tells the work, in case the run ends
    // before the estimate shows.
    const QLabel* line = window.findChild<QLabel*>(QStringLiteral("progressText"));
    QPixmap picture;
    const auto look = [&](const char* words) {
        if (!window.IsRunning())
            return true;
        if (line->isVisible())
            picture = window.grab();
        return line->text().contains(QLatin1String(words));
    };
    WaitUntil([&] { return look("Copying"); }, kCopyWaitMs);
    WaitUntil([&] { return look(" left"); }, kEstimateWaitMs);
    const bool saved = !picture.isNull() && picture.save(options.screenshotFile, "PNG");
    if (!saved)
        std::fprintf(stderr, "vantora-ferrolo: can not save %s\n",
                     qPrintable(options.screenshotFile));

    window.StopRun();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    return saved ? 0 : 1;
}

} // namespace

WindowOptions ParseWindowArguments(const QStringList& arguments)
{
    WindowOptions options;
    QStringList folders;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--screenshot")
            || argument == QLatin1String("--screenshot-running")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                options.error = QStringLiteral("%1 needs a file name").arg(argument);
                return options;
            }
            if (!options.screenshotFile.isEmpty()) {
                options.error = QStringLiteral("only one screenshot at a time");
                return options;
            }
            options.screenshotFile = arguments.at(++i);
            options.screenshotWhileRunning = argument == QLatin1String("--screenshot-running");
        } else if (argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-h")) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else {
            folders.append(argument);
        }
    }
    if (folders.size() == 1 || folders.size() > 2) {
        options.error = QStringLiteral("give both folders or none");
        return options;
    }
    if (folders.size() == 2) {
        if (folders.at(0).isEmpty() || folders.at(1).isEmpty()) {
            options.error = QStringLiteral("a folder name is empty");
            return options;
        }
        options.sourceFolder = AbsoluteFolder(folders.at(0));
        options.packageFolder = AbsoluteFolder(folders.at(1));
    }
    if (options.screenshotWhileRunning && folders.isEmpty())
        options.error = QStringLiteral("--screenshot-running needs both folders");
    return options;
}

QString WindowUsage()
{
    return QStringLiteral("usage: vantora-ferrolo [--screenshot FILE | --screenshot-running FILE] "
                          "[SOURCE PACKAGE_LOCATION]");
}

void CFerroloApp::PrepareAttributes()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Sizes in device-independent pixels, so the window scales with the display's resolution.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

CFerroloApp::CFerroloApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Brenlow"));
    setApplicationName(QStringLiteral("Vantora Ferrolo"));
    setWindowIcon(ApplicationIcon());
}

int CFerroloApp::Run()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return RunMainWindow(arguments);
}

int RunMainWindow(const QStringList& arguments)
{
    const WindowOptions options = ParseWindowArguments(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "vantora-ferrolo: %s\n%s\n", qPrintable(options.error),
                     qPrintable(WindowUsage()));
        return 64;
    }

    CFerroloWindow window;
    if (options.screenshotWhileRunning)
        return SaveRunningScreenshot(window, options);
    window.PrefillFolders(options.sourceFolder, options.packageFolder);

    if (!options.screenshotFile.isEmpty()) {
        window.show();
        QCoreApplication::processEvents();
        const bool saved = window.grab().save(options.screenshotFile, "PNG");
        if (!saved)
            std::fprintf(stderr, "vantora-ferrolo: can not save %s\n",
                         qPrintable(options.screenshotFile));
        return saved ? 0 : 1;
    }

    window.exec();
    return 0;
}
