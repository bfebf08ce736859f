// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::SetLoadMarksFlag(const QString&, bool) { return false; }
