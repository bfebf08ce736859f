// Placeholder until this step is built.
#include "app/FerroloDlg.h"

int CFerroloDlg::FindVantoraSites() { return 0; }
