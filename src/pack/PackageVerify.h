// Checking a package that someone received, a folder or a .zpk archive, without writing
// anything: its bytes (the archive's structure and every entry's CRC-32, or a folder's checksum
// list) and its meaning (sites found as a run finds them, their documents load, their GUIDs are
// well-formed and unique, every local link leads to a file inside the package).
#pragma once

#include "pack/VerifyReport.h"
#include "support/StopToken.h"

#include <QString>

class IDialogHost;

// Checks the package folder or archive file at `path`. A file is read as an archive, a folder
// as a package folder; anything else, or a file that cannot be opened, is Unreadable with one
// error that says why. A link at `path` is checked as what it leads to, and said. Nothing in
// a package folder is followed out of it. `stop` is asked per block read.
VerifyReport VerifyPackage(const QString& path, const CStopToken& stop,
                           const VerifyProgress& progress = VerifyProgress());

// VerifyPackage with the host's progress bar, shown while it works, and its Stop.
VerifyReport VerifyPackageWithHost(const QString& path, IDialogHost& host);

// The report line of a problem in the pack log's form: "Error: <path>: <text>" or
// "Warning: <text>" for the package as a whole.
QString VerifyProblemLine(const VerifyProblem& problem);

// The closing line: "Sound package: <path>", "Sound package, with N warnings: <path>",
// "Damaged package (N errors, M warnings): <path>", "Cannot read the package: <path>" or
// "Stopped before the end: <path>". The verdict on a folder without a checksum list says that
// its files' contents were not checked; a path that is a link is followed by
// " (a link to <target>)".
QString VerifyVerdictLine(const VerifyReport& report);

// The lines of the problems and the verdict, each ended by a line feed.
QString VerifyReportText(const VerifyReport& report);
