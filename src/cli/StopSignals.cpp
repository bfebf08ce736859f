#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Written from the signal handler: lock-free, so setting it is async-signal-safe.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");

#ifdef _WIN32

BOOL WINAPI OnConsoleControl(DWORD event)
{
    // A second request is left to the default handler, which ends the process.
    if (g_stopSignal.load() != 0)
        return FALSE;
    g_stopSignal.store(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

#else

void OnStopSignal(int signal)
{
    // The first signal names the stop; one of the other kind later changes nothing.
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
}

#endif

} // namespace

void InstallStopSignalHandlers()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once; the next signal of its kind takes its default action again. No
    // SA_RESTART: a question waiting on the terminal returns at once and is answered No.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignalReceived()
{
    return g_stopSignal.load();
}
