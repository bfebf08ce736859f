// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::WriteSitesInfo() { return false; }
