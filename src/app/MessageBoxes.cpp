#include "app/MessageBoxes.h"

#include "app/PathWrap.h"

#include <QMessageBox>

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        break;
    }
    return QMessageBox::Critical;
}

} // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, const QString& caption,
                                              MessageIcon icon, MessageButtons buttons,
                                              QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(caption);
    box->setIcon(ToQtIcon(icon));
    // Paths may hold '<' or '&'; the texts are never markup. A long path wraps between its
    // folders, never inside a name.
    box->setTextFormat(Qt::PlainText);
    box->setText(WrapPathsAtSeparators(text));
    if (buttons == MessageButtons::YesNo) {
        // Every question here may lead to deleting data or a run's work: a stray Enter
        // must not say Yes.
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}
