// The main window of the desktop program: the dialog host that the run context talks to. It
// owns the run context and its controls. A prepare command runs on a worker thread while the
// window keeps painting and answering; the run's questions and messages still come as modal
// boxes here (the run waits for the answer), and Close turns into Stop until the run ends.
// While Stop asks whether to stop, the run waits at its next check. What a completed run made
// stays under the bar until the next run starts. Check shows what a run would do, writing
// nothing; folders (and a .zpk archive to check) may be dropped on the window. The window lays
// out and wires the parts: the worker's calls cross over through app/RunBridge and its progress
// through app/SharedProgress; the result (app/ResultPanel), Check (app/CheckCommand) and Verify
// (app/VerifyCommand) have files of their own.
#pragma once

#include "app/ResultPanel.h"
#include "app/RunBridge.h"
#include "app/SharedProgress.h"
#include "pack/FerroloDlg.h"
#include "pack/PackageVerify.h"
#include "pack/Preflight.h"
#include "platform/DialogHost.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QSystemTrayIcon;
class QLabel;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QThread;

class CFerroloWindow : public QDialog, public IDialogHost {
    Q_OBJECT

public:
    // Answers a message box instead of showing it (tests).
    using MessageResponder = std::function<MessageAnswer(
        const QString& text, const QString& caption, MessageIcon icon, MessageButtons buttons)>;
    // Picks a folder instead of the folder picker (tests); empty means cancelled.
    using FolderPicker = std::function<QString(const QString& title,
                                               const QString& initialFolder, bool newStyle)>;
    // Opens a folder or file in the desktop's own program (tests replace it); false when no
    // program opens it.
    using UrlOpener = CResultPanel::UrlOpener;
    // Sees every work report of a run on the worker's thread, before the window notes it
    // (the running screenshot holds the copy there).
    using WorkObserver = std::function<void(const WorkProgress& work)>;
    // Picks the package to check, a folder or a .zpk archive, instead of the pickers (tests);
    // empty means cancelled.
    using PackagePicker = std::function<QString()>;

    // Builds the controls and starts the dialog: the remembered folders are restored and the
    // progress bar is hidden.
    explicit CFerroloWindow(QWidget* parent = nullptr);
    ~CFerroloWindow() override;

    CFerroloDlg& Dialog() { return m_dlg; }

    // Puts the folders given to the program into their fields, over the remembered ones; an
    // empty text leaves its field as it was.
    void PrefillFolders(const QString& sourceFolder, const QString& packageFolder);

    // True while a prepare command or a package check runs.
    bool IsRunning() const { return m_bRunning; }
    // True while the run waits at its next check for the answer to the Stop question.
    bool IsRunPaused() const;

    // A run this long (milliseconds) that ends while the window is not the active one asks
    // for the user's attention.
    static constexpr qint64 kAttentionAfterMs = 10000;
    // How long the desktop notification of such a run's end stays.
    static constexpr int kNotificationMs = 10000;
    // Whether a run of `runMs` that ended while the window was `active` or not asks for
    // attention.
    static bool AsksForAttention(qint64 runMs, bool active);

    // The answer to a message box goes through the responder, if set, instead of a box: the
    // run's messages and questions, its closing message and the Stop question.
    void SetMessageResponder(MessageResponder responder) { m_messageResponder = std::move(responder); }
    void SetFolderPicker(FolderPicker picker) { m_folderPicker = std::move(picker); }
    void SetUrlOpener(UrlOpener opener) { m_resultPanel->SetUrlOpener(std::move(opener)); }
    void SetPackagePicker(PackagePicker picker) { m_packagePicker = std::move(picker); }
    // Set only while no command runs.
    void SetWorkObserver(WorkObserver observer) { m_workObserver = std::move(observer); }

    // The result of the package check that ran last.
    const VerifyReport& LastVerifyReport() const { return m_verifyReport; }

    // The window's title between runs; during a run the share done goes before it.
    static QString BaseTitle();

    // The caption of the Check report.
    static QString CheckCaption();

    // The message box that ShowMessage runs (app/MessageBoxes): caption, icon, plain text (a
    // line feed starts a new line) and OK, or Yes/No with No as the default and for Escape.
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
    // Asked while the earlier package is deleted after the new one was made complete.
    static QString StopDiscardQuestion();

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
    // From the worker it waits while the Stop question is open: the run goes no further
    // until the user has answered.
    bool StopRequested() const override;
    QString BrowseForFolder(const QString& title, const QString& initialFolder,
                            bool newStyle) override;

public slots:
    // F1: the short help page, modally.
    void ShowHelpPage();
    // Shows the About box modally; ignored while a command runs.
    void ShowAboutBox();
    // "Verify a package…": picks a package folder or archive and checks it on a worker thread
    // with the progress bar and Stop, then shows the verdict with Open Report. Ignored while
    // a command runs.
    void VerifyPackageCommand();
    // Checks the package folder or archive at `path` on a worker thread; its verdict follows.
    // Ignored while a command runs.
    void VerifyPackage(const QString& path);
    // "Check": the dry run of the ordinary command, or with `global` of the Global command,
    // on the fields, on a worker thread; nothing is written. Its report follows in a
    // scrollable box. Ignored while a command runs.
    void CheckCommand(bool global);
    // Escape, the Close button and the title bar's close button: while a command runs they
    // ask whether to stop it instead of closing.
    void reject() override;
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter in a field starts nothing; on a button it presses that button.
    void keyPressEvent(QKeyEvent* event) override;
    // One folder dropped on the window becomes the source; one .zpk archive is checked.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // One folder dropped on a field becomes its text (never the dropped link's text).
    bool eventFilter(QObject* watched, QEvent* event) override;
#ifdef Q_OS_WIN
    void showEvent(QShowEvent* event) override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#else
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
#endif
#endif

private:
    // Gives `field` a drop-down of the recent folders that `folders` lists (also on Alt+Down);
    // choosing one puts it into the field.
    void AddRecentFoldersAction(QLineEdit* field, const QString& name,
                                QStringList (CFerroloDlg::*folders)() const);
    void BuildControls();
    // Runs a browse command of the run context at once, on this thread.
    void RunBrowseCommand(void (CFerroloDlg::*command)());
    // Starts a prepare command on a worker thread.
    void StartRun(void (CFerroloDlg::*command)(), bool global);
    // Starts `work` on a worker thread with the bar and Stop (`global`: the bar of a Global run).
    void StartWork(std::function<void()> work, bool global);
    // The package that "Verify a package…" checks, from the picker; empty when cancelled.
    QString PickPackage();
    // The verdict of the check that ended, with Open Report showing its lines.
    void ShowVerdict();
    // The report of the dry run that ended, in a scrollable box.
    void ShowCheckReport();
    // The worker has ended: the window is ready again.
    void EndRun();
    // After a run the focus goes to the result, or back where it was unless that was a run
    // button; else to the source field.
    void RestoreFocusAfterRun();
    // Asks whether to stop the running command, with the run paused, and stops it on Yes;
    // true on Yes.
    bool AskToStop();
    // What the last prepare command left (see LastRunResult).
    std::optional<RunResult> LastResult() const;
    // The line below each Stop question: the run waits for the answer.
    static QString PausedLine();
    // Asks for the user's attention when a long run ends while the window is in the
    // background; once per run.
    void AskForAttentionIfLong();
    void SetControlsEnabled(bool enabled);
    // Shows the progress noted by the run: the bar, its fill and the line under it.
    void RefreshProgress();
    MessageAnswer AskOnWindowThread(const QString& text, const QString& caption,
                                    MessageIcon icon, MessageButtons buttons);
    // Fits the window's height to its rows, as the result comes and goes.
    void FitHeight();
    // Gives every control its accessible name and description.
    void DescribeControls();

    QLineEdit* m_sourceEdit = nullptr;
    QLineEdit* m_packageEdit = nullptr;
    QPushButton* m_browseSourceButton = nullptr;
    QPushButton* m_browsePackageButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_prepareGlobalButton = nullptr;
    QPushButton* m_prepareButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    // "Verify…": the same as the context menu's "Verify a package…".
    QPushButton* m_verifyButton = nullptr;
    QCheckBox* m_checksumsBox = nullptr;
    // The icon that carries the notification of a long run's end, made when first needed.
    QSystemTrayIcon* m_trayIcon = nullptr;
    QAction* m_checkAction = nullptr;
    QAction* m_checkGlobalAction = nullptr;
    // What the last completed run made.
    CResultPanel* m_resultPanel = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_verifyAction = nullptr;

    MessageResponder m_messageResponder;
    FolderPicker m_folderPicker;
    PackagePicker m_packagePicker;
    WorkObserver m_workObserver;
    bool m_bSystemMenuReady = false;
    // Which field the folder picker that is about to open fills.
    QString m_browsedField;

    // The run. Only the worker touches the run context while it runs.
    bool m_bRunning = false;
    // The running command is a Global prepare command.
    bool m_bRunGlobal = false;
    // The window was closed during the run and the user agreed to stop it: it closes once
    // the run has stopped.
    bool m_bCloseWhenStopped = false;
    // The stamp of the source's SWLocation.xml before the run (see ChangeStampOf).
    QString m_scanWorldStamp;
    QThread* m_worker = nullptr;
    QString m_runSourceText;
    QString m_runPackageText;
    std::atomic<bool> m_bStopRequested{false};
    // The worker's calls to the window; the Stop question holds the run. Closed while the
    // window is destroyed: calls from the worker get their defaults at once.
    CRunBridge m_bridge{*this};
    QPointer<QMessageBox> m_stopQuestion;
    // Where the focus was when the run started; it goes back there when the run ends, unless
    // a refusal named the field at fault.
    QPointer<QWidget> m_focusBeforeRun;
    QPointer<QLineEdit> m_fieldAtFault;
    bool m_bAttentionAsked = false;
    // The running command is a package check; its result, written by the worker.
    bool m_bVerifying = false;
    VerifyReport m_verifyReport;
    // The running command is a dry run (nothing to stop: it writes nothing); its report.
    bool m_bChecking = false;
    PreflightReport m_preflightReport;
    QTimer m_refreshTimer;
    QElapsedTimer m_runClock;
    // How long the running command waited for the Stop question; read by the worker too.
    std::atomic<qint64> m_pausedMs{0};
    // The time the running command has worked: since its start, less the Stop questions.
    qint64 RunElapsedMs() const;

    // The bar as the run sets it and the work it reports, shared with the worker.
    CSharedProgress m_progress;

    // Declared last: it holds a reference to this window as its host.
    CFerroloDlg m_dlg;
};
