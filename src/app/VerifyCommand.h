// "Verify a package…": which package to check, and the verdict on it.
#pragma once

#include "pack/PackageVerify.h"
#include "platform/DialogHost.h"

#include <QString>

class QWidget;

// The verdict on a checked package as a message: its line, its caption and the icon of how
// sound the package is.
struct VerdictMessage {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Error;
};
VerdictMessage VerdictMessageOf(const VerifyReport& report);

// Shows the verdict in a box over `parent` with Open Report, which shows the check's lines;
// returns once the boxes are closed.
void ShowVerdictBox(const VerifyReport& report, QWidget* parent);

// Asks whether to check an archive or a folder, then picks it with the desktop's pickers;
// empty when cancelled.
QString PickPackageToVerify(QWidget* parent);
