// vantora-ferrolo: the desktop program of Vantora Ferrolo.
#include "app/FerroloApp.h"

int main(int argc, char* argv[])
{
    CFerroloApp::PrepareAttributes();
    CFerroloApp application(argc, argv);
    return application.Run();
}
