// Placeholder until this step is built.
#include "app/FerroloDlg.h"

void CFerroloDlg::OnBrowseSource() {}
void CFerroloDlg::OnBrowsePackage() {}
void CFerroloDlg::LoadSettings() {}
void CFerroloDlg::SaveSettings() {}
