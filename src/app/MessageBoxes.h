// The window's message boxes, as the run's messages and questions, its closing message and
// the window's own questions show them.
#pragma once

#include "platform/DialogHost.h"

#include <memory>

class QMessageBox;
class QString;
class QWidget;

// A box with caption, icon, plain text (a line feed starts a new line; a long path wraps
// between its folders) and OK, or Yes/No with No as the default and for Escape.
std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, const QString& caption,
                                              MessageIcon icon, MessageButtons buttons,
                                              QWidget* parent);
