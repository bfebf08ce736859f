// The main window of the desktop program: the dialog host that the run context talks to. It
// owns the run context and its controls; a prepare command runs to its end inside the button
// handler, on this window's thread, with the controls disabled and the window still painting.
#pragma once

#include "app/FerroloDlg.h"
#include "platform/DialogHost.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;

class CFerroloWindow : public QDialog, public IDialogHost {
    Q_OBJECT

public:
    // Answers a message box instead of showing it (tests).
    using MessageResponder = std::function<MessageAnswer(
        const QString& text, const QString& caption, MessageIcon icon, MessageButtons buttons)>;
    // Picks a folder instead of the folder picker (tests); empty means cancelled.
    using FolderPicker = std::function<QString(const QString& title,
                                               const QString& initialFolder, bool newStyle)>;

    // Builds the controls and starts the dialog: the remembered folders are restored and the
    // progress bar is hidden.
    explicit CFerroloWindow(QWidget* parent = nullptr);
    ~CFerroloWindow() override;

    CFerroloDlg& Dialog() { return m_dlg; }

    // Fills a folder field that the remembered folders left empty; an empty text is ignored.
    void PrefillFolders(const QString& sourceFolder, const QString& packageFolder);

    // True while a prepare command runs.
    bool IsRunning() const { return m_bRunning; }

    void SetMessageResponder(MessageResponder responder) { m_messageResponder = std::move(responder); }
    void SetFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }

    // The message box that ShowMessage runs: caption, icon, plain text (a line feed starts a
    // new line) and OK or Yes/No with Yes as the default and No for Escape.
    static std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text,
                                                         const QString& caption,
                                                         MessageIcon icon,
                                                         MessageButtons buttons,
                                                         QWidget* parent);

    // IDialogHost
    QString SourceFieldText() const override;
    QString PackageFieldText() const override;
    void SetFieldTexts(const QString& source, const QString& package) override;
    MessageAnswer ShowMessage(const QString& text, const QString& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    void ShowProgress(bool visible) override;
    void SetProgressRange(int lower, int upper) override;
    int ProgressPosition() const override;
    void SetProgressPosition(int position) override;
    // Lets the window repaint (at most every few milliseconds) without taking user input.
    void KeepPainting() override;
    QString BrowseForFolder(const QString& title, const QString& initialFolder,
                            bool newStyle) override;

public slots:
    // Shows the About box modally; ignored while a command runs.
    void ShowAboutBox();
    // Escape and the title bar's close button; ignored while a command runs.
    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
#ifdef Q_OS_WIN
    void showEvent(QShowEvent* event) override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#else
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
#endif
#endif

private:
    void BuildControls();
    // Runs one command of the run context with the controls disabled.
    void RunCommand(void (CFerroloDlg::*command)());
    void SetControlsEnabled(bool enabled);
    // Hands pending paint and timer events to the window; user input stays queued.
    void PumpPaintEvents();

    QLineEdit* m_sourceEdit = nullptr;
    QLineEdit* m_packageEdit = nullptr;
    QPushButton* m_browseSourceButton = nullptr;
    QPushButton* m_browsePackageButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_prepareGlobalButton = nullptr;
    QPushButton* m_prepareButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QAction* m_aboutAction = nullptr;

    MessageResponder m_messageResponder;
    FolderPicker m_folderPicker;
    bool m_bRunning = false;
    bool m_bSystemMenuReady = false;
    QElapsedTimer m_paintClock;

    // Declared last: it holds a reference to this window as its host.
    CFerroloDlg m_dlg;
};
