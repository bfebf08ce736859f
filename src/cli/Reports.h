// What the command-line program prints on standard output: the preflight as text or JSON,
// and the result of a run as one line or JSON. The JSON schemas are documented in the README;
// every object below carries `schemaVersion`, also each one in the list of several sources.
#pragma once

#include "pack/PackageVerify.h"
#include "pack/Preflight.h"
#include "pack/PreflightText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class CFerroloDlg;

// Exit statuses of the program.
enum ExitStatus {
    kExitPacked = 0,            // the run reached the pack log with no error line
    kExitPackedWithErrors = 1,  // it reached the pack log with error lines
    kExitRefused = 2,           // the command was refused or a step stopped it
    kExitNothingMade = 3,       // it reached the pack log, but nothing usable was made
    kExitUsage = 64,            // the command line was wrong
    kExitSignalBase = 128,      // plus the signal that stopped the run: 130 SIGINT, 143 SIGTERM
};

// The status of a preflight: 0 a run would succeed, 1 it would log errors, 2 it would be
// refused.
int PreflightExitStatus(const PreflightReport& report);
QJsonObject PreflightJson(const PreflightReport& report);

// The status of the command that `run` last ran.
int RunExitStatus(const CFerroloDlg& run);
// The worse of two exit statuses of runs: the higher one, so that a stop by a signal (128 and
// more) outweighs nothing made (3), a refusal (2), errors logged (1) and success (0).
int WorseExitStatus(int first, int second);
// The outcome of that command as the JSON names it: "done", "done_with_errors", "refused",
// "stopped", "cancelled" or "nothing_made".
QString RunOutcomeName(const CFerroloDlg& run);
// What a run stopped by the user left, in one line: the unfinished package removed, or what
// could not be, or that nothing had been packed yet.
QString StopText(const CFerroloDlg& run);
// The result of that command (`global`: the Global command): outcome, source, path made,
// counts, pack log, the package folder its clean-up could not delete, time taken, and
// `reason` (the message that ended it; null when the run was done without errors and left
// nothing of the earlier package to delete).
QJsonObject RunResultJson(const CFerroloDlg& run, bool global, qint64 elapsedMs,
                          const QString& reason = QString());
// The result of a source that no run packed (`outcome` "refused" when the command refused it
// before any run, "not_started" after a stop), in the keys of a run's result: no path, no
// counts, `exitStatus` null when none applies.
QJsonObject UnrunResultJson(const QString& source, bool global, const QString& outcome,
                            const QJsonValue& exitStatus, const QString& reason);

// The status of a package check: 0 sound, 1 errors found, 2 the package cannot be read, or
// 128 plus the signal that stopped it.
int VerifyExitStatus(const VerifyReport& report);
// The check's result: outcome, exit status, package path (and the link's target when it is a
// link) and kind, whether the files' contents were checked, counts, and the problems as
// {severity, path, text, packLogLine}.
QJsonObject VerifyJson(const VerifyReport& report);
