// Check: the dry run of a prepare command on the window's two fields, and its report for the
// window's user.
#pragma once

#include "pack/Preflight.h"

#include <QDialog>
#include <QString>

// The dry run of the ordinary command, or with `global` of the Global command, on the texts of
// the two fields, taken as the command line takes folders: clean, without a trailing
// separator. Writes nothing; runs on any thread.
PreflightReport CheckFieldFolders(const QString& sourceText, const QString& packageText,
                                  bool global);

// The dry run's report as the window shows it: its title line, the verdict and the problem
// sections first (the refusals leading), then the details (folders, sites, links) that lead
// to them.
QString VerdictFirst(const QString& report);

// The report of a dry run, whose questions the user would answer during the run, in a
// scrollable read-only box, verdict first, long lines wrapped.
class CCheckReportBox : public QDialog {
    Q_OBJECT

public:
    CCheckReportBox(const PreflightReport& report, QWidget* parent);

    // The box's caption.
    static QString Caption();
};
