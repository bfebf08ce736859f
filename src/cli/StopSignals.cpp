#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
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

// The handler writes a byte here so that a wait for the terminal wakes at once, whichever
// thread the signal reached; -1 when the pipe could not be made.
int g_wakeRead = -1;
int g_wakeWrite = -1;

// The terminal whose control echo is hidden, -1 when none is; its settings before that.
// Read by the signal handler, so the descriptor is taken with one atomic exchange.
std::atomic<int> g_echoTerminal{-1};
struct termios g_echoSettings {};

// tcsetattr is async-signal-safe: the handler may call this.
void GiveEchoBack()
{
    const int terminal = g_echoTerminal.exchange(-1);
    if (terminal >= 0)
        ::tcsetattr(terminal, TCSANOW, &g_echoSettings);
}

void OnStopSignal(int signal)
{
    // The first signal names the stop; one of the other kind later changes nothing.
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, signal);
    const int savedErrno = errno;
    GiveEchoBack();
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        // A full pipe already wakes the wait.
        [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

void MakeWakePipe()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
}

#endif

} // namespace

void InstallStopSignalHandlers()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    if (g_wakeRead < 0)
        MakeWakePipe();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once; the next signal of its kind takes its default action again. A
    // question on the terminal hears the signal through the wake pipe (WaitForInputOrStop).
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the run as SIGTERM does: the unfinished package goes too.
    sigaction(SIGHUP, &action, nullptr);
#endif
}

int StopSignalReceived()
{
    return g_stopSignal.load();
}

bool WaitForInputOrStop(int input)
{
#ifdef _WIN32
    (void)input;
    return true;
#else
    // Without the pipe the flag is looked at a few times a second.
    constexpr int kFlagCheckMs = 200;
    while (StopSignalReceived() == 0) {
        struct pollfd waits[2] = {{input, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
        const int ready = ::poll(waits, g_wakeRead >= 0 ? 2 : 1, kFlagCheckMs);
        if (ready < 0 && errno != EINTR)
            return true;  // the read itself will tell what is wrong with the input
        if (ready > 0 && waits[0].revents != 0)
            return StopSignalReceived() == 0;
    }
    return false;
#endif
}

void HideControlEcho(int terminal)
{
#ifdef _WIN32
    (void)terminal;
#else
    struct termios settings {};
    if (terminal < 0 || g_echoTerminal.load() >= 0 || !::isatty(terminal)
        || ::tcgetattr(terminal, &settings) != 0 || !(settings.c_lflag & ECHOCTL))
        return;
    g_echoSettings = settings;
    settings.c_lflag &= ~tcflag_t(ECHOCTL);
    if (::tcsetattr(terminal, TCSANOW, &settings) == 0)
        g_echoTerminal.store(terminal);
#endif
}

void RestoreControlEcho()
{
#ifndef _WIN32
    GiveEchoBack();
#endif
}
