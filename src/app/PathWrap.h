// Message texts laid out so that a long path wraps only after one of its separators, never
// inside a folder name (at a hyphen, a dot or a space in the name).
#pragma once

#include <QString>

// Break marks after a separator (zero-width space) and glue between the other characters
// (word joiner) of every path in `text`: a line that is a path on its own, or a quoted span
// that holds a separator. The rest of the text wraps as before. For display only: removing
// the marks gives `text` back.
QString WrapPathsAtSeparators(const QString& text);

// `text` without the marks that WrapPathsAtSeparators added.
QString WithoutWrapMarks(const QString& text);
