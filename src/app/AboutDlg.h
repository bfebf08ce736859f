// The About box and the program's icon.
#pragma once

#include <QDialog>
#include <QIcon>

// The program's icon (a panorama sphere rising out of a package box), in all its sizes.
QIcon ApplicationIcon();

// "About Vantora Ferrolo": the icon, the program's name and version, the maker's notice and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
