// The short help page that F1 opens: what each command does and what the two folders mean.
#pragma once

#include <QDialog>

class CHelpPage : public QDialog {
    Q_OBJECT

public:
    explicit CHelpPage(QWidget* parent = nullptr);

    // The page's text, as plain paragraphs.
    static QString Text();
};
