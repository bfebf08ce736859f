// Message texts laid out so that a long path wraps only after one of its separators, never
// inside a folder name (at a hyphen, a dot or a space in the name).
#pragma once

#include <QString>

// Every path in `text` (a line that is a path on its own, or a quoted span that holds a
// separator) with a break mark after each separator (zero-width space), glue between its
// other characters (word joiner) and its spaces made non-breaking. The rest of the text
// wraps as before. For display only: the marks and the changed spaces do not belong in a
// path that is used.
QString WrapPathsAtSeparators(const QString& text);
