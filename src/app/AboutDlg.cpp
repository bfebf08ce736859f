/*
 * Builds the application's icon from compiled-in images and lays out the About box around it. The
 * box shows the icon beside the name, version and notice, with an OK button below. The icon
 * function registers the resources on its first call, so callers need no setup of their own.
 */
#include "app/AboutDlg.h"

#include "FerroloVersion.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The resources live in a static library: without this reference the linker would drop them.
static void InitIconResources()
{
    // The macro declares a function of the global namespace, so this helper must stay outside any
    // namespace.
    Q_INIT_RESOURCE(FerroloWindow);
}

QIcon ApplicationIcon()
{
    static bool initialised = false;
    if (!initialised) {
        InitIconResources();
        initialised = true;
    }
    QIcon icon;
    // Each size has its own image, 16 giving :/ferrolo/FerroloIcon16.png, so Qt can pick a fitting
    // one instead of scaling a single picture.
    for (const int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/ferrolo/FerroloIcon%1.png").arg(size), QSize(size, size));
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("About Vantora Ferrolo"));
    setWindowIcon(ApplicationIcon());

    // The widgets get this dialog as parent and are deleted with it.
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("aboutIcon"));
    iconLabel->setPixmap(ApplicationIcon().pixmap(QSize(48, 48)));
    iconLabel->setAlignment(Qt::AlignTop);

    auto* nameLabel = new QLabel(tr("Vantora Ferrolo"), this);
    nameLabel->setObjectName(QStringLiteral("aboutName"));
    auto* versionLabel = new QLabel(tr("Version %1").arg(QStringLiteral(FERROLO_VERSION)), this);
    versionLabel->setObjectName(QStringLiteral("aboutVersion"));
    auto* noticeLabel = new QLabel(tr("Copyright (C) 2026 Brenlow. All rights reserved."), this);
    noticeLabel->setObjectName(QStringLiteral("aboutNotice"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(nameLabel);
    texts->addWidget(versionLabel);
    texts->addWidget(noticeLabel);
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Holds the dialog at the size its contents ask for, so a longer translation widens it and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
