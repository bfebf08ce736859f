// Placeholder until this step is built.
#include "app/FerroloDlg.h"

void CFerroloDlg::AddErrorLine(const QString&) {}
void CFerroloDlg::AddWarningLine(const QString&) {}
void CFerroloDlg::WritePackLog() {}
