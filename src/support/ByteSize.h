// How the programs write amounts of data: binary units, the same in the window, on the
// command line and in its reports.
#pragma once

#include <QString>
#include <QtGlobal>

// "512 B", "1.5 KiB", "85.3 MiB", "4.6 GiB" (binary units, one decimal above bytes).
QString FormatBytes(quint64 bytes);

// A count grouped the English way, as the program speaks English: "12,000".
QString FormatCount(quint64 count);
// The count and the word that fits it: "1 file", "12,000 files".
QString FormatCounted(quint64 count, const char* one, const char* many);
