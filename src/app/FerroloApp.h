// The application object of the desktop program and its command line.
#pragma once

#include "app/Screenshots.h"

#include <QApplication>
#include <QString>
#include <QStringList>

// What the command line asks for:
//   vantora-ferrolo [--screenshot FILE | --screenshot-running FILE | --screenshot-after-run FILE
//                    | --screenshot-check FILE] [SOURCE [PACKAGE_LOCATION]]
//   vantora-ferrolo --help | --version
// The folders fill their fields over the remembered ones (one folder is the source, as a
// desktop entry gives it); --screenshot saves a picture of the window as it starts and
// ends the program. The other three need both folders and save the pictures of a run
// (app/Screenshots). Each then ends the program.

struct WindowOptions {
    QString sourceFolder;    // absolute, clean, native separators; empty when not given
    QString packageFolder;
    // A .zpk archive given alone (as a file manager opens one): the window verifies it.
    QString archiveToVerify;
    QString screenshotFile;
    ScreenshotMoment screenshotMoment = ScreenshotMoment::Start;
    bool help = false;       // --help or -h: print the usage and end
    bool version = false;    // --version: print the version and end
    QString error;           // not empty when the command line was wrong
};

// Reads the arguments (without the program name). Relative folders are taken from the
// current folder.
WindowOptions ParseWindowArguments(const QStringList& arguments);

// The usage text printed for a wrong command line.
QString WindowUsage();

// The text of --help: the usage and what each option does.
QString WindowHelp();

// What the program answers before any window or display is needed: --help and --version
// print to standard output (0), a wrong command line prints the usage to standard error (64),
// and on a desktop system without any display (no DISPLAY, no WAYLAND_DISPLAY, no
// QT_QPA_PLATFORM and no -platform argument) one line says so (2). -1 when the window may
// start. `arguments` are without the program name.
int AnswerBeforeTheWindow(const QStringList& arguments);

// What the program does once the application object exists: reads the arguments (without
// the program name), starts the main window and runs it modally until it is closed. Returns
// the exit status: 0, 64 for a wrong command line (with the usage on standard error), 1 when
// a screenshot could not be saved (or the run ended before its picture was taken).
int RunMainWindow(const QStringList& arguments);

class CFerroloApp : public QApplication {
    Q_OBJECT

public:
    // Call before the constructor: Qt reads these attributes while it starts.
    static void PrepareAttributes();

    CFerroloApp(int& argc, char** argv);

    // RunMainWindow with the process's arguments.
    int Run();
};
