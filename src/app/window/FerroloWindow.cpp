#include "app/window/FerroloWindow.h"

#include "app/window/AboutDlg.h"
#include "support/Messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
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

// The system menu command of the About box; Windows keeps the low four bits for itself.
constexpr unsigned kAboutCommand = 0x0010;

// How often a step that keeps setting the same progress position lets the window repaint.
constexpr qint64 kPaintIntervalMs = 30;

// Sizes of the layout in dialog units, so that the window grows with its font as the
// original dialog template did: four horizontal units per average character width, eight
// vertical units per line height.
int DialogUnitsX(const QFontMetrics& metrics, int units)
{
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int average = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return units * average / 4;
}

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

CFerroloWindow::CFerroloWindow(QWidget* parent) : QDialog(parent), m_dlg(*this)
{
    // A fixed dialog frame: caption, system menu and close button; no minimize, maximize or
    // context help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Vantora Ferrolo"));
    setWindowIcon(ApplicationIcon());
    BuildControls();
    m_dlg.OnInitDialog();
}

CFerroloWindow::~CFerroloWindow() = default;

void CFerroloWindow::BuildControls()
{
    auto* sourceLabel = new QLabel(tr("Source Location:"), this);
    sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    auto* packageLabel = new QLabel(tr("Package Location:"), this);
    packageLabel->setObjectName(QStringLiteral("packageLabel"));

    m_sourceEdit = new QLineEdit(this);
    m_sourceEdit->setObjectName(QStringLiteral("sourceEdit"));
    m_packageEdit = new QLineEdit(this);
    m_packageEdit->setObjectName(QStringLiteral("packageEdit"));
    sourceLabel->setBuddy(m_sourceEdit);
    packageLabel->setBuddy(m_packageEdit);

    m_browseSourceButton = new QPushButton(tr("Browse..."), this);
    m_browseSourceButton->setObjectName(QStringLiteral("browseSourceButton"));
    m_browsePackageButton = new QPushButton(tr("Browse..."), this);
    m_browsePackageButton->setObjectName(QStringLiteral("browsePackageButton"));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    // The bar's row stays reserved while it is hidden, so showing it moves nothing.
    QSizePolicy barPolicy = m_progressBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    m_progressBar->setSizePolicy(barPolicy);

    m_prepareGlobalButton = new QPushButton(tr("Prepare for Vantora Global"), this);
    m_prepareGlobalButton->setObjectName(QStringLiteral("prepareGlobalButton"));
    m_prepareButton = new QPushButton(tr("Prepare for Vantora"), this);
    m_prepareButton->setObjectName(QStringLiteral("prepareButton"));
    m_closeButton = new QPushButton(tr("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setDefault(true);

    const QFontMetrics metrics = fontMetrics();
    m_browseSourceButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_browsePackageButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_closeButton->setMinimumWidth(DialogUnitsX(metrics, 50));
    m_prepareButton->setMinimumWidth(DialogUnitsX(metrics, 86));
    m_prepareGlobalButton->setMinimumWidth(DialogUnitsX(metrics, 93));
    m_sourceEdit->setMinimumWidth(DialogUnitsX(metrics, 120));
    m_packageEdit->setMinimumWidth(DialogUnitsX(metrics, 120));

    auto* fields = new QGridLayout;
    fields->addWidget(sourceLabel, 0, 0);
    fields->addWidget(m_sourceEdit, 0, 1);
    fields->addWidget(m_browseSourceButton, 0, 2);
    fields->addWidget(packageLabel, 1, 0);
    fields->addWidget(m_packageEdit, 1, 1);
    fields->addWidget(m_browsePackageButton, 1, 2);
    fields->addWidget(m_progressBar, 2, 0, 1, 3);
    fields->setColumnStretch(1, 1);

    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    commands->addWidget(m_prepareGlobalButton);
    commands->addWidget(m_prepareButton);
    commands->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(commands);

    // The tab order of the original dialog: Close first, the edits after the buttons.
    setTabOrder(m_closeButton, m_browseSourceButton);
    setTabOrder(m_browseSourceButton, m_browsePackageButton);
    setTabOrder(m_browsePackageButton, m_prepareButton);
    setTabOrder(m_prepareButton, m_sourceEdit);
    setTabOrder(m_sourceEdit, m_packageEdit);
    setTabOrder(m_packageEdit, m_prepareGlobalButton);
    m_closeButton->setFocus();

    connect(m_browseSourceButton, &QPushButton::clicked, this,
            [this] { RunCommand(&CFerroloDlg::OnBrowseSource); });
    connect(m_browsePackageButton, &QPushButton::clicked, this,
            [this] { RunCommand(&CFerroloDlg::OnBrowsePackage); });
    connect(m_prepareButton, &QPushButton::clicked, this,
            [this] { RunCommand(&CFerroloDlg::OnPrepare); });
    connect(m_prepareGlobalButton, &QPushButton::clicked, this,
            [this] { RunCommand(&CFerroloDlg::OnPrepareGlobal); });
    connect(m_closeButton, &QPushButton::clicked, this, &CFerroloWindow::accept);

#ifndef Q_OS_WIN
    // Without a system menu to extend, the About box is reached from the window's context
    // menu and with F1.
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    if (!aboutText.isEmpty()) {
        m_aboutAction = new QAction(aboutText, this);
        m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
        m_aboutAction->setShortcut(QKeySequence(Qt::Key_F1));
        m_aboutAction->setShortcutContext(Qt::WindowShortcut);
        connect(m_aboutAction, &QAction::triggered, this, &CFerroloWindow::ShowAboutBox);
        addAction(m_aboutAction);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
#endif

    // Start at about the size of the original template (307 x 77 dialog units), never
    // smaller than the layout needs; only the width may grow, for long paths.
    ensurePolished();
    const QSize needed = layout->totalMinimumSize();
    const int height = layout->totalSizeHint().height();
    resize(qMax(DialogUnitsX(metrics, 307), needed.width()), height);
    setMinimumSize(needed.width(), height);
    setMaximumHeight(height);
}

void CFerroloWindow::PrefillFolders(const QString& sourceFolder, const QString& packageFolder)
{
    if (m_bRunning)
        return;
    if (m_dlg.m_strSourceFolder.isEmpty())
        m_dlg.m_strSourceFolder = sourceFolder;
    if (m_dlg.m_strPackageFolder.isEmpty())
        m_dlg.m_strPackageFolder = packageFolder;
    m_dlg.UpdateData(false);
}

std::unique_ptr<QMessageBox> CFerroloWindow::CreateMessageBox(const QString& text,
                                                              const QString& caption,
                                                              MessageIcon icon,
                                                              MessageButtons buttons,
                                                              QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(caption);
    box->setIcon(ToQtIcon(icon));
    // Paths may hold '<' or '&'; the texts are never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (buttons == MessageButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

QString CFerroloWindow::SourceFieldText() const
{
    return m_sourceEdit->text();
}

QString CFerroloWindow::PackageFieldText() const
{
    return m_packageEdit->text();
}

void CFerroloWindow::SetFieldTexts(const QString& source, const QString& package)
{
    m_sourceEdit->setText(source);
    m_packageEdit->setText(package);
}

MessageAnswer CFerroloWindow::ShowMessage(const QString& text, const QString& caption,
                                          MessageIcon icon, MessageButtons buttons)
{
    if (m_messageResponder)
        return m_messageResponder(text, caption, icon, buttons);

    const std::unique_ptr<QMessageBox> box = CreateMessageBox(text, caption, icon, buttons, this);
    box->exec();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return box->standardButton(box->clickedButton()) == QMessageBox::Yes ? MessageAnswer::Yes
                                                                          : MessageAnswer::No;
}

void CFerroloWindow::ShowProgress(bool visible)
{
    m_progressBar->setVisible(visible);
    if (m_bRunning)
        PumpPaintEvents();
}

void CFerroloWindow::SetProgressRange(int lower, int upper)
{
    // Like the native control, the position stays where it was, held inside the new range.
    const int position = m_progressBar->value();
    m_progressBar->setRange(lower, upper);
    m_progressBar->setValue(qBound(lower, position, qMax(lower, upper)));
}

int CFerroloWindow::ProgressPosition() const
{
    return m_progressBar->value();
}

void CFerroloWindow::SetProgressPosition(int position)
{
    // QProgressBar ignores a value outside its range; the native control clamps it.
    const int clamped =
        qBound(m_progressBar->minimum(), position, qMax(m_progressBar->minimum(),
                                                        m_progressBar->maximum()));
    const bool changed = clamped != m_progressBar->value();
    m_progressBar->setValue(clamped);
    if (changed)
        PumpPaintEvents();
    else
        KeepPainting();
}

void CFerroloWindow::KeepPainting()
{
    // Called per file during long copies: cheap unless enough time has passed.
    if (!m_paintClock.isValid() || m_paintClock.elapsed() >= kPaintIntervalMs)
        PumpPaintEvents();
}

QString CFerroloWindow::BrowseForFolder(const QString& title, const QString& initialFolder,
                                        bool newStyle)
{
    if (m_folderPicker)
        return m_folderPicker(title, initialFolder, newStyle);

    // The classic picker offers no way to make or change folders; the new-style one lets
    // the user make a folder and type a path.
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!newStyle)
        options |= QFileDialog::ReadOnly;
    const QString folder = QFileDialog::getExistingDirectory(this, title, initialFolder, options);
    return QDir::toNativeSeparators(folder);
}

void CFerroloWindow::ShowAboutBox()
{
    if (m_bRunning)
        return;
    CAboutDlg about(this);
    about.exec();
}

void CFerroloWindow::reject()
{
    if (!m_bRunning)
        QDialog::reject();
}

void CFerroloWindow::accept()
{
    if (!m_bRunning)
        QDialog::accept();
}

void CFerroloWindow::closeEvent(QCloseEvent* event)
{
    if (m_bRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CFerroloWindow::RunCommand(void (CFerroloDlg::*command)())
{
    if (m_bRunning)
        return;
    m_bRunning = true;
    QWidget* focus = focusWidget();
    SetControlsEnabled(false);

    (m_dlg.*command)();

    // Input that arrived during the command was held back; deliver it while the controls
    // are still disabled, so that it is dropped instead of starting another command.
    QCoreApplication::processEvents();
    SetControlsEnabled(true);
    m_bRunning = false;
    if (focus && focus->isVisible())
        focus->setFocus();
}

void CFerroloWindow::SetControlsEnabled(bool enabled)
{
    for (QWidget* control : {static_cast<QWidget*>(m_sourceEdit),
                             static_cast<QWidget*>(m_packageEdit),
                             static_cast<QWidget*>(m_browseSourceButton),
                             static_cast<QWidget*>(m_browsePackageButton),
                             static_cast<QWidget*>(m_prepareGlobalButton),
                             static_cast<QWidget*>(m_prepareButton),
                             static_cast<QWidget*>(m_closeButton)})
        control->setEnabled(enabled);
    if (m_aboutAction)
        m_aboutAction->setEnabled(enabled);
}

void CFerroloWindow::PumpPaintEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_paintClock.restart();
}

#ifdef Q_OS_WIN
void CFerroloWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bSystemMenuReady)
        return;
    m_bSystemMenuReady = true;
    const QString aboutText = LoadResourceString(IDS_ABOUTBOX);
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(winId()), FALSE);
    if (menu && !aboutText.isEmpty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kAboutCommand,
                    reinterpret_cast<const wchar_t*>(aboutText.utf16()));
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
bool CFerroloWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
#else
bool CFerroloWindow::nativeEvent(const QByteArray& eventType, void* message, long* result)
#endif
{
    if (eventType == "windows_generic_MSG") {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutCommand) {
            // Out of the native handler first, then the modal box.
            QTimer::singleShot(0, this, &CFerroloWindow::ShowAboutBox);
            *result = 0;
            return true;
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}
#endif
