// The application object of the desktop program and its command line.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

// What the command line asks for:
//   vantora-ferrolo [--screenshot FILE | --screenshot-running FILE] [SOURCE PACKAGE_LOCATION]
// The two folders fill fields that the remembered folders leave empty; --screenshot saves
// a picture of the window as it starts and ends the program. --screenshot-running needs both
// folders: it runs "Prepare for Vantora" on them, answers every question No, saves a picture
// during the copy (once the time estimate shows, or after a few seconds), then stops the run
// (its package is deleted) and ends the program.
struct WindowOptions {
    QString sourceFolder;    // absolute, clean, native separators; empty when not given
    QString packageFolder;
    QString screenshotFile;
    bool screenshotWhileRunning = false;
    QString error;           // not empty when the command line was wrong
};

// Reads the arguments (without the program name). Relative folders are taken from the
// current folder.
WindowOptions ParseWindowArguments(const QStringList& arguments);

// The usage text printed for a wrong command line.
QString WindowUsage();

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
