/*
 * Shows the two folder fields and commands of the packing program and runs each command on a
 * worker thread while the window stays responsive. A command passes through StartWork, which locks
 * the controls, copies the field texts and starts the thread; the work then calls back into this
 * window as its host, and EndRun unlocks everything and shows the outcome. Widgets belong to the
 * window thread, so host calls from the worker go through m_bridge, use copied texts or only note
 * progress that a timer draws. Stopping is a request: AskToStop holds the run while the question
 * is open, and the worker learns the answer in StopRequested.
 */
#include "app/FerroloWindow.h"

#include "app/AboutDlg.h"
#include "app/CheckCommand.h"
#include "app/HelpPage.h"
#include "app/MessageBoxes.h"
#include "app/MessageHints.h"
#include "app/RunResult.h"
#include "app/VerifyCommand.h"
#include "platform/PathRules.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/WorkerThread.h"

#include <QAction>
#include <QtMath>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "user32")
#endif
#endif

namespace {

#ifdef Q_OS_WIN
// The system menu command of the About box; Windows keeps the low four bits for itself.
constexpr unsigned kAboutCommand = 0x0010;
#endif

// How often the bar and the line under it show what the run has noted.
constexpr int kRefreshIntervalMs = 50;
// The bar's own range: the run's steps and work are shown as a share of it.
constexpr int kBarScale = 1000;

// Sizes of the layout in dialog units, so that the window grows with its font as the
// original dialog template did: four horizontal units per average character width, eight
// vertical units per line height.
int DialogUnitsX(const QFontMetrics& metrics, int units)
{
    // 52 letters divided by 26 give twice the average width, and adding 1 before halving rounds to
    // the nearest pixel. An advance of 364 gives 14, then 15 / 2 = 7 pixels per character.
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int average = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    // Multiplying first keeps the precision that an early division by 4 would lose: 50 units at 7
    // pixels are 350 / 4 = 87 pixels, where 7 / 4 first would give only 50.
    return units * average / 4;
}

// The one local file or folder that a drop carries, with native separators and no trailing
// separator; empty for several, for none and for web addresses.
QString DroppedLocalPath(const QMimeData* data)
{
    // The tests stand in this order because each needs the one before it: first() may be called
    // only once the list is known to hold one entry.
    if (!data || !data->hasUrls() || data->urls().size() != 1
        || !data->urls().first().isLocalFile())
        return QString();
    // cleanPath also resolves "." and ".." parts, so the same folder reaches the field in one
    // spelling however it was dropped.
    return QDir::toNativeSeparators(QDir::cleanPath(data->urls().first().toLocalFile()));
}

// A Vantora Global archive, by its name.
bool IsArchiveFile(const QFileInfo& file)
{
    // isFile keeps out a folder whose name happens to end in .zpk. The suffix is what follows the
    // last dot, so "a.b.ZPK" passes as well.
    return file.isFile() && file.suffix().compare(QLatin1String("zpk"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The controls must exist before OnInitDialog, which shows the remembered folders through this
// window and so writes into the two edits. The timer is only set up here; StartWork starts it and
// EndRun stops it.
CFerroloWindow::CFerroloWindow(QWidget* parent) : QDialog(parent), m_dlg(*this)
{
    // A fixed dialog frame: caption, system menu, minimize and close button (a long run may
    // go to the taskbar); no maximize or context help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(BaseTitle());
    setWindowIcon(ApplicationIcon());
    BuildControls();
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CFerroloWindow::RefreshProgress);
    m_dlg.OnInitDialog();
    // The remembered choice; the run reads the box's state from the run context.
    m_checksumsBox->setChecked(m_dlg.m_bWriteChecksums);
    // Connected after the first setChecked, so restoring the choice does not count as a change by
    // the user.
    connect(m_checksumsBox, &QCheckBox::toggled, this, [this](bool checked) {
        // The box shows unchecked during a Global command; the choice stays the user's.
        if (!m_bRunning)
            m_dlg.m_bWriteChecksums = checked;
    });
}

// EndRun clears m_worker, so there is something to do here only when the window is destroyed in
// the middle of a run.
CFerroloWindow::~CFerroloWindow()
{
    if (!m_worker)
        return;
    // Normally unreachable: the window cannot be closed while a run works. Stop the run and
    // answer whatever it hands over meanwhile, or it would wait for this thread forever.
    m_bStopRequested = true;
    // Closing the bridge comes first: EndRun returns at once when it finds it closed, so a
    // finished signal delivered by the loop below cannot delete the worker while this code still
    // uses it.
    m_bridge.Close();
    while (!m_worker->wait(10))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Deleted only after wait has reported the end, since destroying a QThread that still runs
    // aborts the program.
    delete m_worker;
}

// Creates the controls, lays them out, connects them to their commands and sizes the window. The
// order matters in places: descriptions, tab order and sizes need the finished controls, and the
// first height needs the final width.
void CFerroloWindow::BuildControls()
{
    auto* sourceLabel = new QLabel(tr("&Source Location:"), this);
    sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    auto* packageLabel = new QLabel(tr("&Package Location:"), this);
    packageLabel->setObjectName(QStringLiteral("packageLabel"));

    m_sourceEdit = new QLineEdit(this);
    m_sourceEdit->setObjectName(QStringLiteral("sourceEdit"));
    m_packageEdit = new QLineEdit(this);
    m_packageEdit->setObjectName(QStringLiteral("packageEdit"));
    // The buddy makes the label's mnemonic work: Alt+S moves the focus into the source field.
    sourceLabel->setBuddy(m_sourceEdit);
    packageLabel->setBuddy(m_packageEdit);
    setAcceptDrops(true);
    // A line edit handles drops and keys itself before the window sees them; the filter lets
    // eventFilter decide first.
    m_sourceEdit->installEventFilter(this);
    m_packageEdit->installEventFilter(this);
    AddRecentFoldersAction(m_sourceEdit, QStringLiteral("recentSourcesAction"),
                           &CFerroloDlg::RecentSourceFolders);
    AddRecentFoldersAction(m_packageEdit, QStringLiteral("recentPackagesAction"),
                           &CFerroloDlg::RecentPackageFolders);

    m_browseSourceButton = new QPushButton(tr("&Browse..."), this);
    m_browseSourceButton->setObjectName(QStringLiteral("browseSourceButton"));
    m_browsePackageButton = new QPushButton(tr("Bro&wse..."), this);
    m_browsePackageButton->setObjectName(QStringLiteral("browsePackageButton"));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    // RefreshProgress turns the run's share into this range, so the bar's range stays the same
    // whatever range the run sets for its steps.
    m_progressBar->setRange(0, kBarScale);
    m_progressBar->setValue(0);
    // The bar's row stays reserved while it is hidden, so showing it moves nothing.
    QSizePolicy barPolicy = m_progressBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    m_progressBar->setSizePolicy(barPolicy);

    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    // Folder names may contain characters such as < or &, which automatic format detection could
    // take for markup.
    m_progressText->setTextFormat(Qt::PlainText);
    // A long folder name must not widen the window.
    m_progressText->setMinimumWidth(1);
    // This overload builds a new policy and so drops the retain flag; the flag therefore has to be
    // set on the policy read back afterwards.
    m_progressText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QSizePolicy textPolicy = m_progressText->sizePolicy();
    textPolicy.setRetainSizeWhenHidden(true);
    m_progressText->setSizePolicy(textPolicy);
    m_progressText->hide();

    m_prepareGlobalButton = new QPushButton(tr("Prepare for Vantora &Global"), this);
    m_prepareGlobalButton->setObjectName(QStringLiteral("prepareGlobalButton"));
    m_prepareButton = new QPushButton(tr("Prepare for &Vantora"), this);
    m_prepareButton->setObjectName(QStringLiteral("prepareButton"));
    m_closeButton = new QPushButton(tr("&Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_checkButton = new QPushButton(tr("C&heck"), this);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_verifyButton = new QPushButton(tr("V&erify\u2026"), this);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_checksumsBox = new QCheckBox(tr("Write chec&ksums (SHA256SUMS)"), this);
    m_checksumsBox->setObjectName(QStringLiteral("checksumsBox"));
    // Enter presses the default button, so without keyPressEvent's exception an Enter typed in a
    // folder field would close the window.
    m_closeButton->setDefault(true);

    // All widths come from the window's font, so a larger font gives wider buttons and fields.
    const QFontMetrics metrics = fontMetrics();
    m_browseSourceButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_browsePackageButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_closeButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_prepareButton->setMinimumWidth(DialogUnitsX(metrics, 86));
    m_prepareGlobalButton->setMinimumWidth(DialogUnitsX(metrics, 93));
    m_sourceEdit->setMinimumWidth(DialogUnitsX(metrics, 120));
    m_sourceEdit->setPlaceholderText(tr("The folder that holds the site folders"));
    m_packageEdit->setPlaceholderText(tr("The package folder, or where a Global archive goes"));
    m_packageEdit->setMinimumWidth(DialogUnitsX(metrics, 120));

    auto* fields = new QGridLayout;
    fields->addWidget(sourceLabel, 0, 0);
    fields->addWidget(m_sourceEdit, 0, 1);
    fields->addWidget(m_browseSourceButton, 0, 2);
    fields->addWidget(packageLabel, 1, 0);
    fields->addWidget(m_packageEdit, 1, 1);
    fields->addWidget(m_browsePackageButton, 1, 2);
    // An option of the package, so it stands with the package's field.
    fields->addWidget(m_checksumsBox, 2, 1);
    fields->addWidget(m_progressBar, 3, 0, 1, 3);
    fields->addWidget(m_progressText, 4, 0, 1, 3);
    m_resultPanel = new CResultPanel(this);
    // The panel can change its number of rows at any time, and as the window's height is fixed to
    // its content, each change has to set it anew.
    connect(m_resultPanel, &CResultPanel::RowsChanged, this, &CFerroloWindow::FitHeight);
    fields->addWidget(m_resultPanel, 5, 0, 1, 3);
    // Only the column of the fields takes up extra width; the labels and Browse buttons keep
    // theirs.
    fields->setColumnStretch(1, 1);

    auto* commands = new QHBoxLayout;
    commands->addWidget(m_checkButton);
    commands->addWidget(m_verifyButton);
    commands->addStretch(1);
    commands->addWidget(m_prepareGlobalButton);
    commands->addWidget(m_prepareButton);
    commands->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(commands);

    // The tab order follows the layout: each field, its Browse, the package option, the result,
    // then the commands.
    const QList<QWidget*> order =
        QList<QWidget*>{m_sourceEdit, m_browseSourceButton, m_packageEdit, m_browsePackageButton,
                        m_checksumsBox}
        + m_resultPanel->TabOrder()
        + QList<QWidget*>{m_checkButton, m_verifyButton, m_prepareGlobalButton, m_prepareButton,
                          m_closeButton};
    // setTabOrder links one pair at a time, so the chain is built from neighbours. Writing the
    // test as i + 1 < size also copes with a list of fewer than two entries.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order.at(i), order.at(i + 1));
    m_sourceEdit->setFocus();
    DescribeControls();

    // The field's name is noted before the command runs, because BrowseForFolder puts it into the
    // picker's caption and the command itself passes no such name.
    connect(m_browseSourceButton, &QPushButton::clicked, this, [this] {
        m_browsedField = tr("Source Location");
        RunBrowseCommand(&CFerroloDlg::OnBrowseSource);
    });
    connect(m_browsePackageButton, &QPushButton::clicked, this, [this] {
        m_browsedField = tr("Package Location");
        RunBrowseCommand(&CFerroloDlg::OnBrowsePackage);
    });
    connect(m_prepareButton, &QPushButton::clicked, this,
            [this] { StartRun(&CFerroloDlg::OnPrepare, false); });
    connect(m_prepareGlobalButton, &QPushButton::clicked, this,
            [this] { StartRun(&CFerroloDlg::OnPrepareGlobal, true); });
    // The same button serves as Stop during a run; accept tells the two uses apart by m_bRunning.
    connect(m_closeButton, &QPushButton::clicked, this, &CFerroloWindow::accept);
    connect(m_checkButton, &QPushButton::clicked, this, [this] { CheckCommand(false); });
    connect(m_verifyButton, &QPushButton::clicked, this, &CFerroloWindow::VerifyPackageCommand);

    // An action added to the window works by its shortcut without a button having the focus, and
    // also appears in the context menu. The button and the action lead to the same command.
    m_verifyAction = new QAction(tr("Verify a package\u2026"), this);
    m_verifyAction->setObjectName(QStringLiteral("verifyAction"));
    m_verifyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    m_verifyAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_verifyAction, &QAction::triggered, this, &CFerroloWindow::VerifyPackageCommand);
    addAction(m_verifyAction);
    m_checkAction = new QAction(tr("Check before packing"), this);
    m_checkAction->setObjectName(QStringLiteral("checkAction"));
    m_checkAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    m_checkAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_checkAction, &QAction::triggered, this, [this] { CheckCommand(false); });
    addAction(m_checkAction);
    m_checkGlobalAction = new QAction(tr("Check before packing for Vantora Global"), this);
    m_checkGlobalAction->setObjectName(QStringLiteral("checkGlobalAction"));
    m_checkGlobalAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    m_checkGlobalAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_checkGlobalAction, &QAction::triggered, this, [this] { CheckCommand(true); });
    addAction(m_checkGlobalAction);
    // The context menu is made of the window's own actions, in the order in which they were added.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    m_helpAction = new QAction(tr("Help"), this);
    m_helpAction->setObjectName(QStringLiteral("helpAction"));
    m_helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_helpAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_helpAction, &QAction::triggered, this, &CFerroloWindow::ShowHelpPage);
    addAction(m_helpAction);
#ifndef Q_OS_WIN
    // Without a system menu to extend, the About box is reached from the window's context
    // menu.
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    // With an empty text no action is made, which is why SetControlsEnabled tests m_aboutAction
    // before using it.
    if (!aboutText.isEmpty()) {
        m_aboutAction = new QAction(aboutText, this);
        m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
        connect(m_aboutAction, &QAction::triggered, this, &CFerroloWindow::ShowAboutBox);
        addAction(m_aboutAction);
    }
#endif

    // Start at about the size of the original template (307 x 77 dialog units), never
    // smaller than the layout needs; only the width may grow, for long paths.
    ensurePolished();
    // The command row keeps every button at its full text.
    const QMargins margins = layout->contentsMargins();
    // expandedTo takes the larger value of each dimension and the second size has height 0, so
    // only the width can grow. With a layout minimum of 480, a command row of 520 and margins of
    // 11 on both sides, the result is 542.
    const QSize needed = layout->totalMinimumSize().expandedTo(
        QSize(commands->sizeHint().width() + margins.left() + margins.right(), 0));
    resize(qMax(DialogUnitsX(metrics, 307), needed.width()), layout->totalSizeHint().height());
    setMinimumWidth(needed.width());
    // Comes after the resize because the height may depend on the width when texts wrap.
    FitHeight();
}

// Gives each control one text for both its tool tip and its screen reader description, so the two
// cannot differ. Every pointer in the table is used without a test, so BuildControls calls this
// once all of them are created.
void CFerroloWindow::DescribeControls()
{
    struct Description {
        QWidget* control;
        const char* name;
        const char* description;
    };
    // The keys named in these texts repeat the shortcuts set in BuildControls; a change to one
    // needs the other changed too.
    const Description descriptions[] = {
        {m_sourceEdit, "Source location",
         "The folder that holds the Vantora sites to pack"},
        {m_browseSourceButton, "Browse for the source location",
         "Opens a folder picker for the source location"},
        {m_packageEdit, "Package location",
         "The folder the package is made in, or for Vantora Global the folder that receives "
         "the archive"},
        {m_browsePackageButton, "Browse for the package location",
         "Opens a folder picker for the package location"},
        {m_progressBar, "Progress", "How far the running command has come"},
        {m_progressText, "Progress details", "What the running command works on now"},
        {m_checkButton, "Check",
         "Looks at what Prepare for Vantora would do with these folders, without writing "
         "anything, and shows the report (Ctrl+K; Ctrl+Shift+K for Prepare for Vantora Global)"},
        {m_verifyButton, "Verify a package",
         "Checks a package folder or .zpk archive that was made or received, with its SHA256SUMS "
         "when it has one (Ctrl+Shift+V)"},
        {m_checksumsBox, "Write checksums",
         "Prepare for Vantora also writes SHA256SUMS, the SHA-256 of every file of the package, "
         "which sha256sum -c and Verify check on the receiving computer; not for Prepare for "
         "Vantora Global, whose archive carries its own checks"},
        {m_prepareGlobalButton, "Prepare for Vantora Global",
         "Packs the source into a Vantora Global archive in the package location, and writes "
         "SWLocation.xml into the source folder"},
        {m_prepareButton, "Prepare for Vantora",
         "Packs the source into a package folder at the package location"},
        {m_closeButton, "Close or stop",
         "Closes the window; while a command runs, asks whether to stop it"},
    };
    for (const Description& entry : descriptions) {
        entry.control->setAccessibleName(tr(entry.name));
        entry.control->setAccessibleDescription(tr(entry.description));
        entry.control->setToolTip(tr(entry.description));
    }
}

void CFerroloWindow::FitHeight()
{
    // Only the height is fixed: it follows the rows shown, at the window's present width.
    QLayout* rows = layout();
    // Without this the totals below could still be those from before a row was shown or hidden.
    rows->activate();
    const int height = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width())
                                                 : rows->totalSizeHint().height();
    // Equal minimum and maximum keep the user from dragging the height, while the width stays free
    // above its minimum.
    setMinimumHeight(height);
    setMaximumHeight(height);
    resize(width(), height);
}

// Puts given folders into the run context and then shows the context in the fields. With only a
// source given, the source is replaced and the package field keeps its remembered folder. Nothing
// happens during a run, because the worker is using the same context.
void CFerroloWindow::PrefillFolders(const QString& sourceFolder, const QString& packageFolder)
{
    if (m_bRunning)
        return;
    // A folder the user gave to the program is the one they mean now; the remembered folders
    // fill only what was not given.
    if (!sourceFolder.isEmpty())
        m_dlg.m_strSourceFolder = sourceFolder;
    if (!packageFolder.isEmpty())
        m_dlg.m_strPackageFolder = packageFolder;
    m_dlg.UpdateData(false);
}

std::unique_ptr<QMessageBox> CFerroloWindow::CreateMessageBox(const QString& text,
                                                              const QString& caption,
                                                              MessageIcon icon,
                                                              MessageButtons buttons,
                                                              QWidget* parent)
{
    // The leading :: selects the free function of the same name; without it this method would call
    // itself without end.
    return ::CreateMessageBox(text, caption, icon, buttons, parent);
}

QString CFerroloWindow::StopQuestion()
{
    return tr("Stop packing? The unfinished package will be deleted.") + PausedLine();
}

QString CFerroloWindow::StopDiscardQuestion()
{
    return tr("Stop deleting the earlier package? The new package is complete; the next run "
              "into this folder deletes what is left of the earlier one.")
           + PausedLine();
}

QString CFerroloWindow::StopVerifyQuestion()
{
    return tr("Stop checking the package?") + PausedLine();
}

// The statement holds because AskToStop holds the bridge for as long as the question is open. A
// new Stop question that uses this line must do the same.
QString CFerroloWindow::PausedLine()
{
    return QLatin1Char('\n') + tr("The run is paused until you answer.");
}

bool CFerroloWindow::IsRunPaused() const
{
    return m_bridge.IsRunWaiting();
}

// Called by the run between its steps, this is also where a run pauses: the wait blocks while a
// Stop question is open. Reading the flag only afterwards gives the run the user's answer and not
// the state from before the question.
bool CFerroloWindow::StopRequested() const
{
    m_bridge.WaitWhileHeld();
    return m_bStopRequested.load();
}

// Working time of the run, in milliseconds: 60000 on the clock with 15000 spent on Stop questions
// gives 45000. A question still open is not yet subtracted, as AskToStop adds its time once it is
// answered. Before the first run the clock is invalid and the result is 0.
qint64 CFerroloWindow::RunElapsedMs() const
{
    return m_runClock.isValid() ? m_runClock.elapsed() - m_pausedMs.load() : 0;
}

// Kept apart from the window's state so that the rule depends on its two values alone. A run of
// exactly kAttentionAfterMs does not count as long.
bool CFerroloWindow::AsksForAttention(qint64 runMs, bool active)
{
    return !active && runMs > kAttentionAfterMs;
}

// Both ShowClosingMessage and EndRun call this, and the first call in a run decides. StartWork
// clears the flag for the next run.
void CFerroloWindow::AskForAttentionIfLong()
{
    if (m_bAttentionAsked || !m_runClock.isValid())
        return;
    // Set before the test, so a user who was at the window when the closing message came up is not
    // alerted later for the same run. The length tested is the full clock, time spent on questions
    // included.
    m_bAttentionAsked = true;
    if (!AsksForAttention(m_runClock.elapsed(), isActiveWindow()))
        return;
    // The taskbar entry flashes or the dock bounces until the user comes back.
    QApplication::alert(this);
    // Where the desktop has a tray that shows notifications, one says so too; Qt sends them
    // only through a tray icon, shown for the notification's time.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    // Made on first need and then kept, with the window as its owner.
    if (!m_trayIcon)
        m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->show();
    m_trayIcon->showMessage(BaseTitle(), tr("The run has ended."),
                            QSystemTrayIcon::Information, kNotificationMs);
    // With the icon as the context object, the delayed hide is dropped if the icon is gone by
    // then.
    QTimer::singleShot(kNotificationMs, m_trayIcon, &QSystemTrayIcon::hide);
}

// The worker may not touch widgets, so it gets the text that StartWork copied before the thread
// began. The fields are disabled during a run, so the user cannot edit them away from that copy.
QString CFerroloWindow::SourceFieldText() const
{
    return m_bridge.OnWindowThread() ? m_sourceEdit->text() : m_runSourceText;
}

QString CFerroloWindow::PackageFieldText() const
{
    return m_bridge.OnWindowThread() ? m_packageEdit->text() : m_runPackageText;
}

void CFerroloWindow::SetFieldTexts(const QString& source, const QString& package)
{
    // The function captures by reference, so RunOnWindowThread may return only when it has run or
    // will no longer run. The other callers of the bridge here rely on the same rule.
    m_bridge.RunOnWindowThread([&] {
        m_sourceEdit->setText(source);
        m_packageEdit->setText(package);
    });
}

// Can be called from the worker as well as from the window thread. The box itself always opens
// through the bridge, and the caller continues only with an answer.
MessageAnswer CFerroloWindow::ShowMessage(const QString& text, const QString& caption,
                                          MessageIcon icon, MessageButtons buttons)
{
    // What a box answers when it cannot be shown any more: nothing is agreed to.
    MessageAnswer answer = buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    m_bridge.RunOnWindowThread([&] { answer = AskOnWindowThread(text, caption, icon, buttons); });
    return answer;
}

// Completes the text, shows the box and turns the button pressed into an answer. It must run on
// the window thread, since it reads and changes widgets.
MessageAnswer CFerroloWindow::AskOnWindowThread(const QString& message, const QString& caption,
                                                MessageIcon icon, MessageButtons buttons)
{
    // The box shows the window as the run has left it.
    RefreshProgress();
    QString text = message;
    // Checking and verifying also set m_bRunning, but their messages are not refusals of a packing
    // run, so they get no hints. The message about a thread that could not start comes after
    // EndRun and is left alone too.
    const bool runMessage = m_bRunning && !m_bVerifying && !m_bChecking;
    if (runMessage && buttons == MessageButtons::Ok) {
        // Below a refusal of the run's words: the folder, the figures and what to do; the
        // field at fault takes the focus after the run.
        const MessageHint hint = HintFor(message, RefusalFactsOf(m_dlg));
        if (!hint.lines.isEmpty())
            text += QStringLiteral("\n\n") + hint.lines;
        // Only noted here: the fields are disabled during the run and cannot take the focus until
        // RestoreFocusAfterRun.
        if (hint.field != FieldAtFault::None)
            m_fieldAtFault = hint.field == FieldAtFault::Source ? m_sourceEdit : m_packageEdit;
    }
    // What the message says has ended the run; there is nothing left to stop.
    const QString closeText = m_closeButton->text();
    if (runMessage && buttons == MessageButtons::Ok)
        m_closeButton->setText(tr("&Close"));
    // A guard puts the caption back on each way out, the early return for the responder included.
    const auto restoreClose = qScopeGuard([&] { m_closeButton->setText(closeText); });
    // A responder takes the place of the box and receives the completed text, hints included.
    if (m_messageResponder)
        return m_messageResponder(text, caption, icon, buttons);

    const std::unique_ptr<QMessageBox> box = CreateMessageBox(text, caption, icon, buttons, this);
    box->exec();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    // Only a press on Yes agrees. A box closed by Escape or its close button gives No, so nothing
    // is deleted or overwritten by accident.
    return box->standardButton(box->clickedButton()) == QMessageBox::Yes ? MessageAnswer::Yes
                                                                          : MessageAnswer::No;
}

// Shows the last message of a packing run, with buttons that open the package folder and the log.
// An empty path leaves its button out.
void CFerroloWindow::ShowClosingMessage(const QString& message, const QString& caption,
                                        MessageIcon icon, const QString& folderToOpen,
                                        const QString& logToOpen)
{
    m_bridge.RunOnWindowThread([&] {
        RefreshProgress();
        AskForAttentionIfLong();
        // The run's own words say only that there were errors: below them, whether a package
        // was made and where the problems are.
        QString text = message;
        const std::optional<RunResult> result = LastResult();
        // The tail is added when errors were counted or nothing was made. With 0 errors and a
        // package path the message stays as the run worded it; with 2 errors it gets the tail even
        // though a package exists.
        if (result && (result->errors > 0 || result->made.isEmpty()))
            text += QStringLiteral("\n\n") + ClosingMessageTail(*result);
        if (m_messageResponder) {
            m_messageResponder(text, caption, icon, MessageButtons::Ok);
            return;
        }
        const std::unique_ptr<QMessageBox> box =
            CreateMessageBox(text, caption, icon, MessageButtons::Ok, this);
        QPushButton* openFolder = nullptr;
        QPushButton* openLog = nullptr;
        if (!folderToOpen.isEmpty()) {
            openFolder = box->addButton(tr("Open Folder"), QMessageBox::ActionRole);
            openFolder->setObjectName(QStringLiteral("openFolderButton"));
        }
        if (!logToOpen.isEmpty()) {
            openLog = box->addButton(tr("Open Log"), QMessageBox::ActionRole);
            openLog->setObjectName(QStringLiteral("openLogButton"));
        }
        // Set after the extra buttons are added, so that Enter just closes the message and opens
        // nothing.
        box->setDefaultButton(QMessageBox::Ok);
        box->exec();
        // A press on an added button closes the box as well, so the folder or log opens after the
        // box is gone. Both pointers are tested first because either button may not have been
        // made.
        if (openFolder && box->clickedButton() == openFolder)
            m_resultPanel->Open(QUrl::fromLocalFile(folderToOpen));
        else if (openLog && box->clickedButton() == openLog)
            m_resultPanel->Open(QUrl::fromLocalFile(logToOpen));
    });
}

// The state goes into m_progress from whichever thread calls, and only the window thread draws it
// at once. For a call from the worker the refresh timer draws it within about 50 ms.
// SetProgressRange and SetProgressPosition work the same way.
void CFerroloWindow::ShowProgress(bool visible)
{
    m_progress.ShowBar(visible);
    if (m_bridge.OnWindowThread())
        RefreshProgress();
}

void CFerroloWindow::SetProgressRange(int lower, int upper)
{
    m_progress.SetRange(lower, upper);
    if (m_bridge.OnWindowThread())
        RefreshProgress();
}

int CFerroloWindow::ProgressPosition() const
{
    return m_progress.Position();
}

void CFerroloWindow::SetProgressPosition(int position)
{
    m_progress.SetPosition(position);
    if (m_bridge.OnWindowThread())
        RefreshProgress();
}

// The observer runs on the calling thread, which during a run is the worker. The time passed on
// leaves out answered Stop questions, so a pause does not look like slow work.
void CFerroloWindow::ReportWork(const WorkProgress& work)
{
    if (m_workObserver)
        m_workObserver(work);
    m_progress.Report(work, RunElapsedMs());
}

// Draws the noted progress into the bar, the line under it and the title. It runs on each timer
// tick, before message boxes and once more in EndRun, where m_bRunning is already false and the
// plain title returns.
void CFerroloWindow::RefreshProgress()
{
    const ProgressLook look = m_progress.Look(m_bRunning, m_bRunning ? RunElapsedMs() : 0);
    // A share of 0.4567 times 1000 is 456.7 and becomes 457 on the bar.
    m_progressBar->setValue(qRound(look.fill * kBarScale));
    m_progressBar->setVisible(look.barVisible);
    m_progressText->setText(look.text);
    // The bar may be shown without a run, but the line describes running work and so needs both.
    m_progressText->setVisible(look.barVisible && m_bRunning);
    // Read from afar, and from the taskbar while the window is minimized.
    const bool showShare = m_bRunning && look.barVisible;
    // Rounded down, unlike the bar, so the title says 100 % only for a full share: 0.9996 fills
    // the bar with 1000 but still reads 99 %.
    setWindowTitle(showShare ? tr("%1 % \u2014 %2").arg(qFloor(look.fill * 100)).arg(BaseTitle())
                             : BaseTitle());
}

QString CFerroloWindow::BaseTitle()
{
    return tr("Vantora Ferrolo");
}

QString CFerroloWindow::BrowseForFolder(const QString& title, const QString& initialFolder,
                                        bool newStyle)
{
    // A picker set from outside replaces the dialog and gets the plain title, without the field's
    // name.
    if (m_folderPicker)
        return m_folderPicker(title, initialFolder, newStyle);

    // The classic picker offers no way to make or change folders; the new-style one lets
    // the user make a folder and type a path.
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!newStyle)
        options |= QFileDialog::ReadOnly;
    // With a browsed field the caption names it before the title, so the user can see which of the
    // two folders is being chosen.
    const QString caption =
        m_browsedField.isEmpty() ? title : m_browsedField + QStringLiteral(" \u2014 ") + title;
    // Cancelling gives an empty string, which passes through unchanged, so the caller can tell it
    // from a choice.
    const QString folder =
        QFileDialog::getExistingDirectory(this, caption, initialFolder, options);
    return QDir::toNativeSeparators(folder);
}

// Has no test for a run, and SetControlsEnabled leaves its action alone, so help stays available
// while a command works.
void CFerroloWindow::ShowHelpPage()
{
    CHelpPage help(this);
    help.exec();
}

void CFerroloWindow::ShowAboutBox()
{
    // On Windows the entry sits in the system menu, which SetControlsEnabled does not disable, so
    // the test has to be made here.
    if (m_bRunning)
        return;
    CAboutDlg about(this);
    about.exec();
}

// Escape arrives here. During a run it must not close the window, as the worker still calls back
// into it.
void CFerroloWindow::reject()
{
    if (m_bRunning)
        AskToStop();
    else
        QDialog::reject();
}

// The answer is not used: Yes on the Stop button ends the run but leaves the window open, whereas
// closeEvent remembers it.
void CFerroloWindow::accept()
{
    if (m_bRunning)
        AskToStop();
    else
        QDialog::accept();
}

void CFerroloWindow::closeEvent(QCloseEvent* event)
{
    if (m_bRunning) {
        // AskToStop returns false when it does not ask. The test below repeats its conditions so
        // that a second click on the close button cannot overwrite an earlier Yes with that false.
        event->ignore();
        // Yes to the Stop question closes the window too, once the run has stopped.
        if (!m_bStopRequested && !m_bridge.Holding() && !m_bChecking)
            m_bCloseWhenStopped = AskToStop();
        return;
    }
    QDialog::closeEvent(event);
}

// Enter in a folder field would otherwise reach the dialog and press the default button.
// Key_Return is the main key and Key_Enter the one on the keypad; both are taken.
void CFerroloWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Without acceptance here Qt sends no drop, so this test decides what the window takes: a single
// folder or a .zpk file, and nothing during a run.
void CFerroloWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QFileInfo dropped(DroppedLocalPath(event->mimeData()));
    if (!m_bRunning && (dropped.isDir() || IsArchiveFile(dropped)))
        event->acceptProposedAction();
}

// A folder only fills the source field and waits for a command, while an archive is verified
// straight away.
void CFerroloWindow::dropEvent(QDropEvent* event)
{
    const QString path = DroppedLocalPath(event->mimeData());
    const QFileInfo dropped(path);
    if (m_bRunning || path.isEmpty())
        return;
    if (dropped.isDir()) {
        m_sourceEdit->setText(path);
        event->acceptProposedAction();
    } else if (IsArchiveFile(dropped)) {
        // Accepted before the work begins, so the program the file came from has its answer first.
        event->acceptProposedAction();
        VerifyPackage(path);
    }
}

void CFerroloWindow::AddRecentFoldersAction(QLineEdit* field, const QString& name,
                                            QStringList (CFerroloDlg::*folders)() const)
{
    QAction* action = field->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                       QLineEdit::TrailingPosition);
    action->setObjectName(name);
    action->setToolTip(tr("Recent folders (Alt+Down)"));
    // The list is read each time the menu opens, through the member pointer given for this field,
    // so folders remembered since then appear without further work.
    connect(action, &QAction::triggered, this, [this, field, folders] {
        if (m_bRunning)
            return;
        // popup returns while the menu is still open, so the menu cannot be a local object; it
        // deletes itself when it closes.
        auto* menu = new QMenu(field);
        menu->setObjectName(QStringLiteral("recentFoldersMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QStringList recent = (m_dlg.*folders)();
        for (const QString& folder : recent)
            menu->addAction(folder, field, [field, folder] { field->setText(folder); });
        // A disabled entry explains the empty list, where a menu without entries would show
        // nothing.
        if (recent.isEmpty())
            menu->addAction(tr("No recent folders yet"))->setEnabled(false);
        menu->popup(field->mapToGlobal(field->rect().bottomLeft()));
    });
}

// Sees the events of the two folder fields before the fields do. Returning true means the event is
// dealt with; what is not handled here goes on to the base class.
bool CFerroloWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be Alt alone, so Alt+Shift+Down still reaches the field.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier
            && !field->actions().isEmpty()) {
            // Takes the action added last, which is the recent folders one. Adding another action
            // to a field after it would change what Alt+Down does.
            field->actions().constLast()->trigger();
            return true;
        }
    }
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (!field || (!drag && event->type() != QEvent::Drop))
        return QDialog::eventFilter(watched, event);
    // One cast covers all three kinds of event, because Qt derives the drag enter and drag move
    // events from QDropEvent.
    auto* dropEvent = static_cast<QDropEvent*>(event);
    const QString path = DroppedLocalPath(dropEvent->mimeData());
    if (m_bRunning || !QFileInfo(path).isDir()) {
        // Anything else is refused: the field never takes a link's text as a folder.
        dropEvent->ignore();
        return true;
    }
    dropEvent->acceptProposedAction();
    // Entering and moving only show that the drop is welcome; the text changes when the folder is
    // let go.
    if (event->type() == QEvent::Drop)
        field->setText(path);
    return true;
}

void CFerroloWindow::RunBrowseCommand(void (CFerroloDlg::*command)())
{
    if (m_bRunning)
        return;
    (m_dlg.*command)();
    // Cleared so that the name does not appear in the caption of a later picker that another
    // command opens.
    m_browsedField.clear();
}

// Starts one of the two packing commands on the worker thread. Checking and verifying go to
// StartWork directly and so leave the last result on show.
void CFerroloWindow::StartRun(void (CFerroloDlg::*command)(), bool global)
{
    if (m_bRunning)
        return;
    // The result shown is that of the last run: a new run takes it away.
    m_bRunGlobal = global;
    m_resultPanel->Clear();
    // Whether a Global run writes the source's SWLocation.xml shows from the file's stamp.
    m_scanWorldStamp = ChangeStampOf(JoinPath(QDir::cleanPath(m_sourceEdit->text()),
                                          QString::fromLatin1(kScanWorldLocationsName)));
    // The function runs on the worker, so the whole command, with its checks and messages, reaches
    // this window only through its host calls.
    StartWork([this, command] { (m_dlg.*command)(); }, global);
}

void CFerroloWindow::VerifyPackageCommand()
{
    if (m_bRunning)
        return;
    const QString path = PickPackage();
    // An empty path means the picker was cancelled.
    if (!path.isEmpty())
        VerifyPackage(path);
}

// The worker writes m_verifyReport and ShowVerdict reads it only after EndRun has waited for the
// thread, so the two never use it together. The flag is set before StartWork because EndRun
// chooses by it what to show.
void CFerroloWindow::VerifyPackage(const QString& path)
{
    if (m_bRunning)
        return;
    m_bVerifying = true;
    StartWork([this, path] { m_verifyReport = VerifyPackageWithHost(path, *this); }, false);
}

QString CFerroloWindow::PickPackage()
{
    return m_packagePicker ? m_packagePicker() : PickPackageToVerify(this);
}

QString CFerroloWindow::CheckCaption()
{
    return CCheckReportBox::Caption();
}

void CFerroloWindow::CheckCommand(bool global)
{
    if (m_bRunning)
        return;
    // Read here and captured by value, because the worker may not read the fields itself.
    const QString source = m_sourceEdit->text();
    const QString location = m_packageEdit->text();
    m_bChecking = true;
    StartWork([this, source, location,
               global] { m_preflightReport = CheckFieldFolders(source, location, global); },
              global);
    // A dry run writes nothing and cannot be stopped half-way; it ends by itself.
    m_closeButton->setEnabled(false);
}

void CFerroloWindow::ShowCheckReport()
{
    CCheckReportBox report(m_preflightReport, this);
    report.exec();
}

// Without a responder the box for verdicts is shown; with one, the same report is turned into a
// plain message for it.
void CFerroloWindow::ShowVerdict()
{
    if (!m_messageResponder) {
        ShowVerdictBox(m_verifyReport, this);
        return;
    }
    const VerdictMessage verdict = VerdictMessageOf(m_verifyReport);
    m_messageResponder(verdict.text, verdict.caption, verdict.icon, MessageButtons::Ok);
}

// Common start of packing, verifying and checking: resets the state of the last run, copies what
// the worker needs, locks the window and starts the thread. Callers test m_bRunning first, since a
// second call would replace m_worker while it is in use.
void CFerroloWindow::StartWork(std::function<void()> work, bool global)
{
    // Set before the checksum box is changed below: the box's handler ignores changes during a
    // run, so unchecking it for a Global command does not lose the user's choice.
    m_bRunning = true;
    m_bStopRequested = false;
    m_bCloseWhenStopped = false;
    m_pausedMs = 0;
    m_fieldAtFault = nullptr;
    // Copied before the thread exists, so the worker finds both texts complete from its first
    // step.
    m_runSourceText = m_sourceEdit->text();
    m_runPackageText = m_packageEdit->text();
    m_progress.Start(global);
    // A Global archive gets no checksum list: the box says so while a Global command runs.
    if (global)
        m_checksumsBox->setChecked(false);
    m_runClock.start();
    m_bAttentionAsked = false;
    // Read before the controls are disabled, because a widget loses the focus when it is disabled.
    m_focusBeforeRun = focusWidget();
    SetControlsEnabled(false);
    m_closeButton->setText(tr("S&top"));
    // SetControlsEnabled has just disabled this button with the rest, but it is the one that stops
    // the run.
    m_closeButton->setEnabled(true);

    m_worker = QThread::create(std::move(work));
    // The signal comes from the worker and this window lives in another thread, so Qt queues the
    // call and EndRun runs on the window thread.
    connect(m_worker, &QThread::finished, this, &CFerroloWindow::EndRun);
    m_refreshTimer.start();
    if (!StartWorkerThread(*m_worker)) {
        // Nothing of the run has happened: the window is ready again and says why.
        m_bVerifying = false;
        // Both flags are cleared first, or EndRun would show a report that was never made.
        m_bChecking = false;
        EndRun();
        ShowMessage(tr("The run could not start: the system has no thread left for it. Close "
                       "some programs and try again."),
                    kCaptionError, MessageIcon::Error, MessageButtons::Ok);
    }
}

// Ends every kind of work on the window thread: removes the thread, unlocks the window, then shows
// the verdict, the check report or the result of a packing run.
void CFerroloWindow::EndRun()
{
    // Nothing is done without a worker, so a second call is harmless to the state, and nothing
    // once the destructor has taken over the thread.
    if (m_bridge.Closed() || !m_worker)
        return;
    // The finished signal is sent shortly before the thread has really ended; deleting it without
    // this wait could hit a thread still running.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_refreshTimer.stop();
    // Cleared before the refresh and the box below, as both depend on it: the title loses its
    // percentage and the controls return to their idle look.
    m_bRunning = false;
    m_bStopRequested = false;
    // The run may end by itself while the Stop question is open. Closing the box without a press
    // on Yes makes AskToStop return false.
    if (m_stopQuestion)
        m_stopQuestion->reject();
    RefreshProgress();
    m_closeButton->setText(tr("&Close"));
    SetControlsEnabled(true);
    m_checksumsBox->setChecked(m_dlg.m_bWriteChecksums);
    AskForAttentionIfLong();
    if (m_bVerifying) {
        // Cleared before the modal box, which handles events of its own, so the window is already
        // in its idle state while the box is open.
        m_bVerifying = false;
        RestoreFocusAfterRun();
        ShowVerdict();
        return;
    }
    if (m_bChecking) {
        m_bChecking = false;
        RestoreFocusAfterRun();
        ShowCheckReport();
        return;
    }
    m_resultPanel->ShowResult(LastResult());
    RestoreFocusAfterRun();
    // m_bRunning is false by now, so reject closes the window instead of asking again.
    if (m_bCloseWhenStopped)
        reject();
}

// Both the closing message and the result panel are built from this, so they describe a run alike.
std::optional<RunResult> CFerroloWindow::LastResult() const
{
    const QString scanWorld =
        JoinPath(m_dlg.m_strSourceFolder, QString::fromLatin1(kScanWorldLocationsName));
    // Three things must hold: the run was Global, the stamp differs from the one StartRun took,
    // and a file is there now. A file left over from an earlier run keeps its stamp and is not
    // reported as written.
    const bool scanWorldWritten = m_bRunGlobal && ChangeStampOf(scanWorld) != m_scanWorldStamp
                                  && QFileInfo(scanWorld).isFile();
    return LastRunResult(m_dlg, m_bRunGlobal, scanWorldWritten);
}

// The first that applies takes the focus: the field a refusal named, the shown Open Folder button,
// the widget used before the run, or else the source field. The controls must be enabled again
// first, since a disabled widget cannot take the focus.
void CFerroloWindow::RestoreFocusAfterRun()
{
    // Never back on a run button: a stray Enter would start the same run again.
    QWidget* focus = m_focusBeforeRun;
    if (m_fieldAtFault) {
        focus = m_fieldAtFault;
        // Selected so that typing replaces the folder that was refused.
        m_fieldAtFault->selectAll();
    } else if (QWidget* openFolder = m_resultPanel->ShownOpenFolderButton())
        focus = openFolder;
    else if (!focus || !focus->isVisible() || focus == m_prepareButton
             || focus == m_prepareGlobalButton)
        focus = m_sourceEdit;
    focus->setFocus();
}

// Asks whether to stop and returns true only for Yes. It does not ask when a stop is already under
// way, when a question is open, or during a check, which runs to its end.
bool CFerroloWindow::AskToStop()
{
    if (!m_bRunning || m_bStopRequested || m_bridge.Holding() || m_bChecking)
        return false;
    // From here on the worker blocks at its next call of StopRequested; work between two such
    // calls still goes on.
    m_bridge.Hold();
    // The time the question is open is no time of the run's: its estimate leaves it out.
    QElapsedTimer paused;
    paused.start();
    const QString caption = kCaptionWarning;
    // What a stop leaves behind differs, so the question does too: a verification loses nothing, a
    // run that is deleting the earlier package has its new one complete, and any other run loses
    // the unfinished package.
    const QString question = m_bVerifying                             ? StopVerifyQuestion()
                             : m_progress.DiscardingEarlierPackage() ? StopDiscardQuestion()
                                                                     : StopQuestion();
    MessageAnswer answer = MessageAnswer::No;
    if (m_messageResponder) {
        answer = m_messageResponder(question, caption, MessageIcon::Warning,
                                    MessageButtons::YesNo);
    } else {
        const std::unique_ptr<QMessageBox> box = CreateMessageBox(
            question, caption, MessageIcon::Warning, MessageButtons::YesNo, this);
        // Kept so that EndRun can close the question when the run ends first.
        m_stopQuestion = box.get();
        box->exec();
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            answer = MessageAnswer::Yes;
    }
    // The run goes on knowing the answer.
    m_pausedMs += paused.elapsed();
    // Must come before Release: a worker let go first could read the old flag and begin another
    // step.
    if (answer == MessageAnswer::Yes)
        StopRun();
    m_bridge.Release();
    return answer == MessageAnswer::Yes;
}

// Only asks for the stop; the worker ends at its next check of the flag, and EndRun then puts the
// window back. The test matters because the run may have ended while the question was open.
void CFerroloWindow::StopRun()
{
    if (!m_bRunning)
        return;
    m_bStopRequested = true;
    m_progress.SetStopping();
    // The button stays off until EndRun, so no second question comes up while the run winds down.
    m_closeButton->setEnabled(false);
    RefreshProgress();
}

// Locks or unlocks what could start or disturb a run. A new control or action that starts work
// belongs here as well.
void CFerroloWindow::SetControlsEnabled(bool enabled)
{
    // The casts give the braced list one element type, which the loop needs in order to deduce it.
    for (QWidget* control : {static_cast<QWidget*>(m_sourceEdit),
                             static_cast<QWidget*>(m_packageEdit),
                             static_cast<QWidget*>(m_browseSourceButton),
                             static_cast<QWidget*>(m_browsePackageButton),
                             static_cast<QWidget*>(m_prepareGlobalButton),
                             static_cast<QWidget*>(m_prepareButton),
                             static_cast<QWidget*>(m_closeButton),
                             static_cast<QWidget*>(m_checkButton),
                             static_cast<QWidget*>(m_verifyButton),
                             static_cast<QWidget*>(m_checksumsBox),
                             static_cast<QWidget*>(m_resultPanel)})
        control->setEnabled(enabled);
    // Shortcuts work without their buttons, so disabling the buttons alone would leave Ctrl+K
    // active during a run.
    m_checkAction->setEnabled(enabled);
    m_checkGlobalAction->setEnabled(enabled);
    if (m_aboutAction)
        m_aboutAction->setEnabled(enabled);
    m_verifyAction->setEnabled(enabled);
}

#ifdef Q_OS_WIN
void CFerroloWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, and each further pass would add the entry again.
    if (m_bSystemMenuReady)
        return;
    m_bSystemMenuReady = true;
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    // FALSE asks for this window's own copy of the system menu, which may be changed; TRUE would
    // reset it. winId makes sure that a native window exists to ask for.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (menu && !aboutText.isEmpty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand,
                    reinterpret_cast<const wchar_t*>(aboutText.utf16()));
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// The type of the result differs between Qt 5 and Qt 6, and an override has to match it exactly.
bool CFerroloWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
#else
bool CFerroloWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
#endif
{
    if (eventType == "windows_generic_MSG") {
        // The type name tested above tells that the pointer refers to a Windows MSG, so the cast
        // is valid only inside this branch.
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand) {
            // Out of the native handler first, then the modal box.
            QTimer::singleShot(0, this, &CFerroloWindow::ShowAboutBox);
            *result = 0;
            // Tells Qt that the message is dealt with, so Windows does not process the command as
            // well.
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif
