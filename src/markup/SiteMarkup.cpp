// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::AnalyzeVantoras() { return true; }
bool CFerroloDlg::PrepareSiteMarkup(const QString&, QString&) { return false; }
