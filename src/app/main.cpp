// vantora-ferrolo: the desktop program of Vantora Ferrolo.
#include "app/FerroloApp.h"
#include "platform/SystemServices.h"

#include <QStringList>

int main(int argc, char* argv[])
{
    IgnoreFileSizeLimitSignal();
    // --help, --version and a missing display are answered before Qt looks for a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int early = AnswerBeforeTheWindow(arguments);
    if (early >= 0)
        return early;

    CFerroloApp::PrepareAttributes();
    CFerroloApp application(argc, argv);
    return application.Run();
}
