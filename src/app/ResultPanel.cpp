/*
 * Shows the outcome of a run and opens what it left. The constructor builds the rows once and
 * leaves the panel hidden; ShowResult copies folder, log and problems into members, which the
 * button handlers and ListProblems read later. Open brings the path-to-copy row in or takes it
 * away, depending on whether a program took the URL. ShowResult, Clear and Open emit RowsChanged
 * last, after the visibility changes, so a listener measures the final rows.
 */
#include "app/ResultPanel.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

CResultPanel::CResultPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("resultPanel"));
    m_resultText = new QLabel(this);
    m_resultText->setObjectName(QStringLiteral("resultText"));
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setWordWrap(true);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_openFolderButton = new QPushButton(tr("Open &Folder"), this);
    m_openFolderButton->setObjectName(QStringLiteral("openResultFolderButton"));
    m_openLogButton = new QPushButton(tr("Open &Log"), this);
    m_openLogButton->setObjectName(QStringLiteral("openResultLogButton"));
    m_warningsBox = new QCheckBox(tr("Show &warnings"), this);
    m_warningsBox->setObjectName(QStringLiteral("showWarningsBox"));
    // Ticked before toggled is connected below, so this does not call ListProblems.
    m_warningsBox->setChecked(true);
    m_problemList = new QListWidget(this);
    m_problemList->setObjectName(QStringLiteral("problemList"));
    m_problemList->setWordWrap(true);
    const int iconSide = m_problemList->fontMetrics().height();
    m_problemList->setIconSize(QSize(iconSide, iconSide));
    // With word wrap on and eliding off, a long log line runs over several rows instead of ending
    // in dots.
    m_problemList->setTextElideMode(Qt::ElideNone);
    m_problemList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A few lines show; the rest scroll, and the whole log is one button away.
    m_problemList->setFixedHeight(m_problemList->fontMetrics().lineSpacing() * 6
                                  + 2 * m_problemList->frameWidth());

    // Without a program that opens folders or files the path is there to copy.
    m_unopenedRow = new QWidget(this);
    m_unopenedRow->setObjectName(QStringLiteral("unopenedRow"));
    // The mnemonics in this panel are F, L, W, Y and O; a new one needs another letter, or Qt
    // treats the shortcut as ambiguous.
    auto* unopenedLabel = new QLabel(tr("No program here opens it; path to cop&y:"), m_unopenedRow);
    m_unopenedPath = new QLineEdit(m_unopenedRow);
    m_unopenedPath->setObjectName(QStringLiteral("unopenedPath"));
    m_unopenedPath->setReadOnly(true);
    unopenedLabel->setBuddy(m_unopenedPath);
    m_copyPathButton = new QPushButton(tr("C&opy"), m_unopenedRow);
    m_copyPathButton->setObjectName(QStringLiteral("copyPathButton"));
    auto* unopened = new QHBoxLayout(m_unopenedRow);
    unopened->setContentsMargins(0, 0, 0, 0);
    unopened->addWidget(unopenedLabel);
    unopened->addWidget(m_unopenedPath, 1);
    unopened->addWidget(m_copyPathButton);
    m_unopenedRow->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_warningsBox);
    buttons->addStretch(1);
    buttons->addWidget(m_openFolderButton);
    buttons->addWidget(m_openLogButton);
    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(m_resultText);
    panel->addLayout(buttons);
    panel->addWidget(m_problemList);
    panel->addWidget(m_unopenedRow);
    hide();
    // Needs all the controls to exist: its table reads their pointers, which are null until the
    // constructor has set them.
    DescribeControls();

    // The lambdas read the member paths at click time, so connections made once serve each later
    // result.
    connect(m_openFolderButton, &QPushButton::clicked, this,
            [this] { Open(QUrl::fromLocalFile(m_resultFolder)); });
    connect(m_openLogButton, &QPushButton::clicked, this,
            [this] { Open(QUrl::fromLocalFile(m_resultLog)); });
    connect(m_warningsBox, &QCheckBox::toggled, this, &CResultPanel::ListProblems);
    connect(m_copyPathButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_unopenedPath->text()); });
}

void CResultPanel::DescribeControls()
{
    struct Description {
        QWidget* control;
        const char* name;
        const char* description;
    };
    const Description descriptions[] = {
        {m_resultText, "Result",
         "What the last run made, how much, its errors and warnings, and its pack log"},
        {m_warningsBox, "Show warnings", "Lists the warnings of the pack log after its errors"},
        {m_problemList, "Problems", "The lines of the pack log, errors first"},
        {m_openFolderButton, "Open folder", "Opens the folder the last run made"},
        {m_openLogButton, "Open log", "Opens the pack log of the last run"},
        {m_unopenedPath, "Path to copy", "The path that no program here could open"},
        {m_copyPathButton, "Copy path", "Copies the path to the clipboard"},
    };
    // One text serves as both accessible description and tooltip, so changing it alters both.
    for (const Description& entry : descriptions) {
        entry.control->setAccessibleName(tr(entry.name));
        entry.control->setAccessibleDescription(tr(entry.description));
        entry.control->setToolTip(tr(entry.description));
    }
}

void CResultPanel::ShowResult(const std::optional<RunResult>& result)
{
    // Without a result these members are emptied, while the old text and list rows stay in the
    // hidden widgets until the next result replaces them.
    m_resultFolder = result ? result->folderToOpen : QString();
    m_resultLog = result ? result->log : QString();
    m_problems = result ? result->problems : QList<RunProblem>();
    if (result) {
        // Plain paths: the user may select and copy them.
        m_resultText->setText(RunResultText(*result));
        m_openFolderButton->setVisible(!m_resultFolder.isEmpty());
        m_openLogButton->setVisible(!m_resultLog.isEmpty());
        // Filtering has a point only when both kinds are present. This comes before ListProblems,
        // which asks whether the box is hidden.
        m_warningsBox->setVisible(result->warnings > 0 && result->errors > 0);
        m_problemList->setVisible(!m_problems.isEmpty());
        ListProblems();
    }
    setVisible(result.has_value());
    emit RowsChanged();
}

void CResultPanel::ListProblems()
{
    m_problemList->clear();
    // A hidden box counts as ticked: with 0 errors and 3 warnings, a box left unticked from an
    // earlier result would otherwise give an empty list. The test is isHidden because isVisible is
    // also false while the panel itself is not yet shown, as on the first ShowResult.
    const bool warnings = m_warningsBox->isChecked() || m_warningsBox->isHidden();
    for (const RunProblem& problem : m_problems) {
        if (!problem.error && !warnings)
            continue;
        const QString site = problem.site.isEmpty() ? QString() : problem.site + QStringLiteral(": ");
        // Passing the list as parent appends the item and gives the list ownership; the clear()
        // above deletes it on the next fill. The rows keep the order of m_problems, as nothing is
        // sorted here.
        auto* item = new QListWidgetItem(site + problem.line, m_problemList);
        item->setIcon(style()->standardIcon(problem.error ? QStyle::SP_MessageBoxCritical
                                                          : QStyle::SP_MessageBoxWarning));
    }
}

void CResultPanel::Clear()
{
    hide();
    // Hidden on its own, since hiding only the panel would let this row come back with the next
    // ShowResult.
    m_unopenedRow->hide();
    emit RowsChanged();
}

void CResultPanel::Open(const QUrl& url)
{
    // An opener set through SetUrlOpener replaces the desktop call. Success also empties and hides
    // the path row, so a path left by an earlier failure does not linger.
    const bool opened = m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(url);
    m_unopenedPath->setText(opened ? QString() : QDir::toNativeSeparators(url.toLocalFile()));
    m_unopenedRow->setVisible(!opened);
    if (!opened)
        m_unopenedPath->setFocus();
    emit RowsChanged();
}

QList<QWidget*> CResultPanel::TabOrder() const
{
    // Follows the layout from top to bottom and left to right, and includes controls that may be
    // hidden at the moment. The result text is left out, being selectable by mouse only.
    return {m_warningsBox, m_openFolderButton, m_openLogButton, m_problemList, m_unopenedPath,
            m_copyPathButton};
}

QWidget* CResultPanel::ShownOpenFolderButton() const
{
    // isVisible also requires the panel and its window to be showing, so ask after ShowResult;
    // while the panel is hidden, or when the result has no folder, this gives null.
    return m_openFolderButton->isVisible() ? m_openFolderButton : nullptr;
}
