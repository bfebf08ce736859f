/*
 * Starts the window program: sets up the Qt application, checks the arguments and shows the main
 * window or saves a picture of it. The arguments pass through a parser that touches no window, so
 * a wrong command line ends with status 64 before one is built. The high-DPI attributes must be
 * set before the application object exists, and that object must exist before the window.
 */
#include "app/window/FerroloApp.h"

#include "app/window/AboutDlg.h"
#include "app/window/FerroloWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <cstdio>

namespace {

// Resolves against the current folder by text alone, so the folder need not exist: in /home/u,
// "a/../b/" becomes /home/u/b.
QString AbsoluteFolder(const QString& argument)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
}

} // namespace

// Stops at the first mistake; a caller must look at `error` before it uses the other fields.
WindowOptions ParseWindowArguments(const QStringList& arguments)
{
    WindowOptions options;
    QStringList folders;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--screenshot")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                options.error = QStringLiteral("--screenshot needs a file name");
                return options;
            }
            // The increment steps over the file name, so it is not taken for a folder.
            options.screenshotFile = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-h")) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else {
            folders.append(argument);
        }
    }
    // No folder or exactly two pass; one, three or more are refused.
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
    return options;
}

QString WindowUsage()
{
    return QStringLiteral("usage: vantora-ferrolo [--screenshot FILE] [SOURCE PACKAGE_LOCATION]");
}

void CFerroloApp::PrepareAttributes()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Sizes in device-independent pixels, so the window scales with the display's resolution.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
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
    // Comes after the constructor has restored the remembered folders, because prefilling leaves a
    // field that already has text alone.
    window.PrefillFolders(options.sourceFolder, options.packageFolder);

    if (!options.screenshotFile.isEmpty()) {
        window.show();
        // Lets the shown window handle its pending layout and paint events before it is grabbed.
        QCoreApplication::processEvents();
        const bool saved = window.grab().save(options.screenshotFile, "PNG");
        if (!saved)
            std::fprintf(stderr, "vantora-ferrolo: can not save %s\n",
                         qPrintable(options.screenshotFile));
        return saved ? 0 : 1;
    }

    // The dialog's result is dropped: closing the window in either way counts as success.
    window.exec();
    return 0;
}
