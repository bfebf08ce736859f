// Placeholder until this step is built.
#include "app/FerroloDlg.h"

bool CFerroloDlg::UpdateScanWorldLocations() { return false; }
bool CFerroloDlg::WriteScanWorldLocations() { return false; }
bool CFerroloDlg::WriteScanWorldEntry(CTextFileWriter&, const CXmlNodeWrapper&, const QString&) { return false; }
