// The main window of the desktop program: the dialog host that the run context talks to. It
// owns the run context and its controls. A prepare command runs on a worker thread while the
// window keeps painting and answering; the run's questions and messages still come as modal
// boxes here (the run waits for the answer), and Close turns into Stop until the run ends.
#pragma once

#include "pack/FerroloDlg.h"
#include "pack/PackageVerify.h"
#include "pack/RunProgress.h"
#include "platform/DialogHost.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QThread;
class QUrl;

class CFerroloWindow : public QDialog, public IDialogHost {
    Q_OBJECT

public:
    // Answers a message box instead of showing it (tests).
    using MessageResponder = std::function<MessageAnswer(
        const QString& text, const QString& caption, MessageIcon icon, MessageButtons buttons)>;
    // Picks a folder instead of the folder picker (tests); empty means cancelled.
    using FolderPicker = std::function<QString(const QString& title,
                                               const QString& initialFolder, bool newStyle)>;
    // Opens a folder or file in the desktop's own program (tests replace it).
    using UrlOpener = std::function<bool(const QUrl& url)>;
    // Picks the package to check, a folder or a .zpk archive, instead of the pickers (tests);
    // empty means cancelled.
    using PackagePicker = std::function<QString()>;

    // Builds the controls and starts the dialog: the remembered folders are restored and the
    // progress bar is hidden.
    explicit CFerroloWindow(QWidget* parent = nullptr);
    ~CFerroloWindow() override;

    CFerroloDlg& Dialog() { return m_dlg; }

    // Fills a folder field that the remembered folders left empty; an empty text is ignored.
    void PrefillFolders(const QString& sourceFolder, const QString& packageFolder);

    // True while a prepare command or a package check runs.
    bool IsRunning() const { return m_bRunning; }

    // The answer to a message box goes through the responder, if set, instead of a box: the
    // run's messages and questions, its closing message and the Stop question.
    void SetMessageResponder(MessageResponder responder) { m_messageResponder = std::move(responder); }
    void SetFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }
    void SetUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }
    void SetPackagePicker(PackagePicker picker) { m_packagePicker = std::move(picker); }

    // The result of the package check that ran last.
    const VerifyReport& LastVerifyReport() const { return m_verifyReport; }

    // The message box that ShowMessage runs: caption, icon, plain text (a line feed starts a
    // new line) and OK, or Yes/No with No as the default and for Escape.
    static std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text,
                                                         const QString& caption,
                                                         MessageIcon icon,
                                                         MessageButtons buttons,
                                                         QWidget* parent);

    // Stops the running command at its next file, without asking; does nothing when none
    // runs. The Stop button asks first.
    void StopRun();

    // The question the Stop button asks during a prepare command, and during a package check.
    static QString StopQuestion();
    static QString StopVerifyQuestion();

    // IDialogHost. Every call may come from the worker thread of a run: questions, messages
    // and field changes are handed to the window's thread and waited for; the field texts of
    // a run are those at its start; progress is noted and shown by the window's own timer.
    QString SourceFieldText() const override;
    QString PackageFieldText() const override;
    void SetFieldTexts(const QString& source, const QString& package) override;
    MessageAnswer ShowMessage(const QString& text, const QString& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    // An information or warning box with OK, "Open Folder" when a folder is given and
    // "Open Log" when a log is given; the two open what they name and close the box.
    void ShowClosingMessage(const QString& text, const QString& caption, MessageIcon icon,
                            const QString& folderToOpen, const QString& logToOpen) override;
    void ShowProgress(bool visible) override;
    void SetProgressRange(int lower, int upper) override;
    int ProgressPosition() const override;
    void SetProgressPosition(int position) override;
    void ReportWork(const WorkProgress& work) override;
    bool StopRequested() const override { return m_bStopRequested.load(); }
    QString BrowseForFolder(const QString& title, const QString& initialFolder,
                            bool newStyle) override;

public slots:
    // Shows the About box modally; ignored while a command runs.
    void ShowAboutBox();
    // "Verify a package…": picks a package folder or archive and checks it on a worker thread
    // with the progress bar and Stop, then shows the verdict with Open Report. Ignored while
    // a command runs.
    void VerifyPackageCommand();
    // Escape, the Close button and the title bar's close button: while a command runs they
    // ask whether to stop it instead of closing.
    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter in a field starts nothing; on a button it presses that button.
    void keyPressEvent(QKeyEvent* event) override;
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
    // Runs a browse command of the run context at once, on this thread.
    void RunBrowseCommand(void (CFerroloDlg::*command)());
    // Starts a prepare command on a worker thread.
    void StartRun(void (CFerroloDlg::*command)(), bool global);
    // Starts `work` on a worker thread with the bar and Stop (`global`: the bar of a Global run).
    void StartWork(std::function<void()> work, bool global);
    // The pickers of "Verify a package…": an archive or a folder, as the user chooses.
    QString PickPackage();
    // The verdict of the check that ended, with Open Report showing its lines.
    void ShowVerdict();
    // The worker has ended: the window is ready again.
    void EndRun();
    // Asks whether to stop the running command and stops it on Yes.
    void AskToStop();
    void SetControlsEnabled(bool enabled);
    // Shows the progress noted by the run: the bar, its fill and the line under it.
    void RefreshProgress();
    // Runs `function` on the window's thread and waits for it.
    void RunOnWindowThread(const std::function<void()>& function);
    bool OnWindowThread() const;
    MessageAnswer AskOnWindowThread(const QString& text, const QString& caption,
                                    MessageIcon icon, MessageButtons buttons);
    void OpenUrl(const QUrl& url);

    QLineEdit* m_sourceEdit = nullptr;
    QLineEdit* m_packageEdit = nullptr;
    QPushButton* m_browseSourceButton = nullptr;
    QPushButton* m_browsePackageButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_prepareGlobalButton = nullptr;
    QPushButton* m_prepareButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_verifyAction = nullptr;

    MessageResponder m_messageResponder;
    FolderPicker m_folderPicker;
    UrlOpener m_urlOpener;
    PackagePicker m_packagePicker;
    bool m_bSystemMenuReady = false;
    // Which field the folder picker that is about to open fills.
    QString m_browsedField;

    // The run. Only the worker touches the run context while it runs.
    bool m_bRunning = false;
    QThread* m_worker = nullptr;
    QString m_runSourceText;
    QString m_runPackageText;
    std::atomic<bool> m_bStopRequested{false};
    // Set while the window is destroyed: calls from the worker get their defaults at once.
    std::atomic<bool> m_bClosing{false};
    QPointer<QMessageBox> m_stopQuestion;
    // Where the focus was when the run started; it goes back there when the run ends.
    QPointer<QWidget> m_focusBeforeRun;
    bool m_bAskingToStop = false;
    // The running command is a package check; its result, written by the worker.
    bool m_bVerifying = false;
    VerifyReport m_verifyReport;
    QTimer m_refreshTimer;
    QElapsedTimer m_runClock;

    // The bar as the run sets it and the work it reports, shared with the worker.
    mutable QMutex m_progressLock;
    bool m_bBarShownByRun = false;
    bool m_bBarEverShown = false;
    CRunProgress m_runProgress;

    // Declared last: it holds a reference to this window as its host.
    CFerroloDlg m_dlg;
};
