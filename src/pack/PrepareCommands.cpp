// Placeholder until this step is built.
#include "app/FerroloDlg.h"

void CFerroloDlg::OnPrepare() {}
void CFerroloDlg::OnPrepareGlobal() {}
bool CFerroloDlg::RunPacking() { return false; }
