// Checking a package that someone received, a folder or a .zpk archive, without writing
// anything: its bytes (the archive's structure and every entry's CRC-32, or a folder's checksum
// list) and its meaning (sites found as a run finds them, their documents load, their GUIDs are
// well-formed and unique, every local link leads to a file inside the package).
#pragma once

#include "support/StopToken.h"

class IDialogHost;

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

enum class VerifySeverity { Error, Warning };

// One thing found wrong.
struct VerifyProblem {
    VerifySeverity severity = VerifySeverity::Error;
    QString path;  // inside the package ('/'-separated), or empty for the package as a whole
    QString text;
    // The line of the package's own PackLog.txt in which the sender's run already said this
    // problem; empty when it did not.
    QString packLogLine;
};

enum class VerifyOutcome {
    Sound,       // no error (warnings may be there)
    Problems,    // at least one error
    Unreadable,  // no package folder or archive can be read at the path
    Stopped,     // asked to stop before the end
};

struct VerifyReport {
    QString packagePath;   // as it was given
    QString linkTarget;    // where `packagePath` leads when it is a link, else empty
    bool archive = false;  // a .zpk archive rather than a package folder
    // False for a folder without a checksum list: only its meaning was checked, not whether
    // its files hold the bytes the sender packed.
    bool contentsChecked = true;
    VerifyOutcome outcome = VerifyOutcome::Sound;
    std::vector<VerifyProblem> problems;  // in the order found

    void AddError(const QString& path, const QString& text);
    void AddWarning(const QString& path, const QString& text);
    // The path that was read: the link's target, or the path given.
    QString CheckedPath() const { return linkTarget.isEmpty() ? packagePath : linkTarget; }
    int ErrorCount() const;
    int WarningCount() const;
};

// How far the check has come: bytes read so far of `total` (0 while unknown).
using VerifyProgress = std::function<void(quint64 done, quint64 total)>;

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
