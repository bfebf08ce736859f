/*
 * Holds the two conversations around a package check: PickPackageToVerify asks for the path
 * beforehand, and ShowVerdictBox presents the finished report. Both block in modal boxes and so
 * belong on the window's thread. The choice of icon is kept apart in VerdictMessageOf, which needs
 * no widget.
 */
#include "app/VerifyCommand.h"

#include "app/MessageBoxes.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

VerdictMessage VerdictMessageOf(const VerifyReport& report)
{
    // Error is the starting value and remains for an unreadable package; the other outcomes
    // replace it below.
    VerdictMessage message{VerifyVerdictLine(report), QObject::tr("Verify a package"),
                           MessageIcon::Error};
    // A folder whose contents no checksum list vouches for is sound only as far as was checked.
    if (report.outcome == VerifyOutcome::Sound)
        message.icon = report.contentsChecked ? MessageIcon::Information : MessageIcon::Warning;
    else if (report.outcome != VerifyOutcome::Unreadable)
        message.icon = MessageIcon::Warning;
    return message;
}

void ShowVerdictBox(const VerifyReport& report, QWidget* parent)
{
    const VerdictMessage verdict = VerdictMessageOf(report);
    const std::unique_ptr<QMessageBox> box =
        CreateMessageBox(verdict.text, verdict.caption, verdict.icon, MessageButtons::Ok, parent);
    QPushButton* openReport = box->addButton(QObject::tr("Open Report"), QMessageBox::ActionRole);
    openReport->setObjectName(QStringLiteral("openReportButton"));
    // Enter therefore closes the box without opening the report.
    box->setDefaultButton(QMessageBox::Ok);
    box->exec();
    if (box->clickedButton() != openReport)
        return;

    // The dialog lives on the stack and owns the widgets made with new below, which go with it
    // when the function returns.
    QDialog lines(parent);
    lines.setWindowTitle(verdict.caption);
    auto* text = new QPlainTextEdit(VerifyReportText(report), &lines);
    text->setObjectName(QStringLiteral("reportLines"));
    text->setReadOnly(true);
    // A long report line stays on one row and is reached by scrolling sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* close = new QPushButton(QObject::tr("Close"), &lines);
    QObject::connect(close, &QPushButton::clicked, &lines, &QDialog::accept);
    auto* layout = new QVBoxLayout(&lines);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    lines.resize(640, 360);
    lines.exec();
}

QString PickPackageToVerify(QWidget* parent)
{
    const QString caption = QObject::tr("Verify a package");
    const std::unique_ptr<QMessageBox> box =
        CreateMessageBox(QObject::tr("Which package do you want to check?"), caption,
                         MessageIcon::Information, MessageButtons::Ok, parent);
    // The question is answered by the kind of package, so the Ok button that the shared box brings
    // is taken out.
    box->removeButton(box->button(QMessageBox::Ok));
    QPushButton* archive =
        box->addButton(QObject::tr("Archive (.zpk)\u2026"), QMessageBox::AcceptRole);
    // Both choices have the same role, so the code below tells them apart by the button's pointer.
    QPushButton* folder = box->addButton(QObject::tr("Folder\u2026"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->exec();
    // Stays empty when the box is cancelled; a cancelled picker returns an empty string as well.
    QString path;
    if (box->clickedButton() == archive)
        path = QFileDialog::getOpenFileName(
            parent, caption, QString(),
            QObject::tr("Vantora Global archives (*.zpk);;All files (*)"));
    else if (box->clickedButton() == folder)
        path = QFileDialog::getExistingDirectory(parent, caption, QString(),
                                                 QFileDialog::ShowDirsOnly);
    // Qt's pickers return forward slashes; on Windows "C:/packs/a.zpk" becomes "C:\packs\a.zpk".
    // An empty path stays empty.
    return QDir::toNativeSeparators(path);
}
