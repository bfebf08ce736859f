// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::RewriteMarkupLinks(const QString&, const QString&) { return false; }
bool CFerroloDlg::CopyLinkedFile(const QString&, QString&) { return false; }
