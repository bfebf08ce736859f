// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) stop a run of the command-line program cleanly: the first one only raises
// a flag that the run checks between files, so the unfinished package can be removed; a second
// one ends the program at once, as the signal would without the handler.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and
// closing the console).
void InstallStopSignalHandlers();

// The signal that asked the run to stop (SIGINT, SIGTERM or SIGHUP), or 0 when none did.
int StopSignalReceived();

// Waits until the descriptor `input` has something to read (a line typed on a terminal, or its
// end) or a stop signal arrives, whichever comes first: true when it can be read, false once a
// stop was asked. On Windows, where a console read itself ends on Ctrl-C, true at once.
bool WaitForInputOrStop(int input);

// While a run lasts, the terminal `terminal` (a descriptor) echoes no control characters, so
// that a Ctrl-C leaves no "^C" on the progress line. The echo comes back with the first stop
// signal (a second Ctrl-C ends the program at once, which leaves no line to keep clean) or
// with RestoreControlEcho. Nothing when `terminal` is no terminal, and nothing on Windows,
// whose console echoes no Ctrl-C.
void HideControlEcho(int terminal);
// Gives the terminal back its echo as HideControlEcho found it; nothing when it is back.
void RestoreControlEcho();
