// What a package check found, and how far it has come: what its steps fill in and its reports
// print.
#pragma once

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
