// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::CopySiteData(const QString&, const QString&, bool) { return false; }
