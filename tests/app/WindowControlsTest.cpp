// The main window as the user meets it: controls, texts, arrangement, tab order, closing,
// message boxes, the folder pickers and the About box.
#include "WindowFixture.h"

#include "FerroloVersion.h"
#include "app/AboutDlg.h"
#include "platform/SettingsStore.h"
#include "support/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

namespace {

// Drives the main window through its controls by clicks, synthetic key events and direct setters,
// then checks what it shows and what its dialog object stores. Controls are looked up by Qt object
// name, so a renamed control comes back as null and its test breaks. Most window tests take the
// window from MakeWindow, while those that need real message boxes construct CFerroloWindow
// themselves. Before a call that opens a modal dialog, a ModalHandler is set up to act on the
// dialog while the call is still waiting, and Seen() afterwards proves that the dialog appeared.
// Table-driven suites cover the cases that differ only in their data.
template <typename T>
T* Find(QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

// Expected paths take the platform's separators before they are compared: "/data/x" becomes
// "\data\x" on Windows and stays as it is elsewhere.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

using WindowControls = WindowTest;

TEST_F(WindowControls, ShowTheDialogsTextsAndCaption)
{
    auto window = MakeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantora Ferrolo"));
    // The name must belong to a label or a push button, since whatever is not a QLabel is read as
    // a button without a null check. Texts pass through ShownText because the raw ones also carry
    // the mnemonic marks that a later test requires, while the expected strings have none.
    const auto shown = [&](const char* name) {
        QWidget* control = Find<QWidget>(*window, name);
        if (auto* label = qobject_cast<QLabel*>(control))
            return ShownText(label->text());
        return ShownText(qobject_cast<QPushButton*>(control)->text());
    };
    EXPECT_EQ(shown("sourceLabel"), QStringLiteral("Source Location:"));
    EXPECT_EQ(shown("packageLabel"), QStringLiteral("Package Location:"));
    EXPECT_EQ(shown("browseSourceButton"), QStringLiteral("Browse..."));
    EXPECT_EQ(shown("browsePackageButton"), QStringLiteral("Browse..."));
    EXPECT_EQ(shown("prepareGlobalButton"), QStringLiteral("Prepare for Vantora Global"));
    EXPECT_EQ(shown("prepareButton"), QStringLiteral("Prepare for Vantora"));
    EXPECT_EQ(shown("closeButton"), QStringLiteral("Close"));
    // The edits are checked for existence only; their content belongs to the tests that fill them.
    ASSERT_NE(Find<QLineEdit>(*window, "sourceEdit"), nullptr);
    ASSERT_NE(Find<QLineEdit>(*window, "packageEdit"), nullptr);
    EXPECT_FALSE(window->windowIcon().isNull());

    // Close is the default button; a fixed dialog frame that minimizes but does not maximize.
    EXPECT_TRUE(Find<QPushButton>(*window, "closeButton")->isDefault());
    // The minimize and close hints must be set, the maximize and context-help hints clear. Each
    // flag is tested alone, so other window flags may change freely.
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(WindowControls, HideTheProgressBarAtStart)
{
    auto window = MakeWindow();
    // A child of a hidden window is never visible, so without showing the window first the check
    // on the bar would pass whatever its state.
    window->show();
    QProgressBar* bar = Find<QProgressBar>(*window, "progressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(window->ProgressPosition(), 0);
}

TEST_F(WindowControls, KeepTheArrangementOfTheDialogWithNothingClipped)
{
    auto window = MakeWindow();
    // The bar starts hidden, and a layout gives hidden widgets no place. It has to be switched on
    // before its geometry means anything.
    window->ShowProgress(true);
    window->show();
    // Pending show and layout events must run first, or the rectangles read below could still be
    // the ones from before the layout.
    QCoreApplication::processEvents();

    // geometry() is relative to the parent widget. Comparing these rectangles with each other and
    // with the window's size therefore relies on the controls sharing the window's own
    // coordinates.
    auto geometry = [&](const char* name) { return Find<QWidget>(*window, name)->geometry(); };
    const QRect sourceLabel = geometry("sourceLabel");
    const QRect sourceEdit = geometry("sourceEdit");
    const QRect browseSource = geometry("browseSourceButton");
    const QRect packageEdit = geometry("packageEdit");
    const QRect browsePackage = geometry("browsePackageButton");
    const QRect bar = geometry("progressBar");
    const QRect global = geometry("prepareGlobalButton");
    const QRect prepare = geometry("prepareButton");
    const QRect close = geometry("closeButton");

    // Label, edit and Browse on one row; the package row below; the bar below both.
    EXPECT_LT(sourceLabel.right(), sourceEdit.left());
    EXPECT_LT(sourceEdit.right(), browseSource.left());
    // Edit and button may differ in height, so being on one row means that the middle of the edit
    // lies between the button's top and bottom, not that their tops are equal.
    EXPECT_TRUE(sourceEdit.center().y() > browseSource.top()
                && sourceEdit.center().y() < browseSource.bottom());
    EXPECT_GT(packageEdit.top(), sourceEdit.bottom());
    EXPECT_LT(packageEdit.right(), browsePackage.left());
    // The bar must clear the lower of the two controls in the package row, whichever of them is
    // taller.
    EXPECT_GT(bar.top(), qMax(packageEdit.bottom(), browsePackage.bottom()));
    // Global, Prepare, Close in a row below the bar, at the bottom right.
    EXPECT_GT(global.top(), bar.bottom());
    EXPECT_LT(global.right(), prepare.left());
    EXPECT_LT(prepare.right(), close.left());
    EXPECT_EQ(global.top(), close.top());
    // Close must end within 30 pixels of the right and bottom edges, which leaves room for the
    // layout margin without fixing its exact size.
    EXPECT_GT(close.right(), window->width() - 30);
    EXPECT_GT(close.bottom(), window->height() - 30);

    // At least the original size in its dialog units, and every text fits its control.
    EXPECT_GE(window->width(), 300);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control itself is shown inside the window. Hidden controls
        // are skipped because their size was never laid out.
        if (!control->isVisibleTo(window.get()))
            continue;
        if (qobject_cast<QPushButton*>(control) || qobject_cast<QLabel*>(control)) {
            // Width is held to the full size hint, since a narrower button or label would cut its
            // text. Height only has to reach the minimum hint. The object name in the failure
            // output tells which control was too small.
            EXPECT_GE(control->width(), control->sizeHint().width())
                << control->objectName().toStdString();
            EXPECT_GE(control->height(), control->minimumSizeHint().height())
                << control->objectName().toStdString();
        }
    }
}

// Tab walks the controls as they are laid out, from the source field on; the keyboard
// reaches every one of them.
TEST_F(WindowControls, FollowTheLayoutInTheTabOrder)
{
    auto window = MakeWindow();
    window->show();
    QCoreApplication::processEvents();
    QStringList order;
    QWidget* start = Find<QWidget>(*window, "sourceEdit");
    QWidget* widget = start;
    // The focus chain is a ring through the window's widgets, including labels and others that Tab
    // skips, so each one is filtered by focus policy and visibility. The test sits at the end of
    // the loop because the walk begins on the very widget that ends it. The limit of 30 names
    // stops a walk that keeps finding tab stops without getting back to the start.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window.get()))
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget && widget != start && order.size() < 30);

    // The whole list is compared, so a new control that takes Tab must be added here at its place
    // in the layout.
    EXPECT_EQ(order, (QStringList{"sourceEdit", "browseSourceButton", "packageEdit",
                                  "browsePackageButton", "checksumsBox", "checkButton",
                                  "verifyButton", "prepareGlobalButton",
                                  "prepareButton", "closeButton"}));
    // The source field also holds the initial focus; the walk above only reads the chain and moves
    // no focus.
    EXPECT_EQ(window->focusWidget(), start);
}

// Every field label and button has its own Alt+letter, and a label's letter leads to its field.
TEST_F(WindowControls, GiveEveryButtonAndFieldLabelItsOwnMnemonic)
{
    auto window = MakeWindow();
    QStringList letters;
    QStringList texts;
    // Only push buttons and labels with a buddy take part. A QCheckBox is not a QPushButton, so
    // the checksum box's letter is not compared with the others here.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* button = qobject_cast<QPushButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy())
            text = label->text();
        else
            continue;
        texts.append(text);
        // A text such as "&Close" gives Alt+C; a text without a marked letter gives an empty
        // sequence, which fails the next check.
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        EXPECT_FALSE(mnemonic.isEmpty()) << text.toStdString();
        letters.append(mnemonic.toString());
    }
    // Seven push buttons and two field labels make nine. The lower bound keeps the test from
    // passing because the loop found too little.
    EXPECT_GE(texts.size(), 9) << texts.join(QStringLiteral(" | ")).toStdString();
    // The set drops repeats: with Alt+B used twice among nine letters it holds eight, and the
    // sizes differ.
    const QStringList distinct(QSet<QString>(letters.begin(), letters.end()).values());
    EXPECT_EQ(distinct.size(), letters.size()) << letters.join(QStringLiteral(" ")).toStdString();
    // The buddy is the widget that gets the focus when the label's letter is pressed, so each
    // label must point to its own edit.
    EXPECT_EQ(Find<QLabel>(*window, "sourceLabel")->buddy(), Find<QWidget>(*window, "sourceEdit"));
    EXPECT_EQ(Find<QLabel>(*window, "packageLabel")->buddy(),
              Find<QWidget>(*window, "packageEdit"));
}

// The checksum box shows the remembered choice and sets the next run's.
TEST_F(WindowControls, ChecksumBoxShowsTheRememberedChoiceAndSetsTheRun)
{
    // The stored value has to be there before the window is made, because the box is expected to
    // be checked without any further action.
    ASSERT_TRUE(WriteRegistryValue(kOptionsSettingsKey, kChecksumsValueName, QStringLiteral("1")));
    auto window = MakeWindow();
    auto* box = Find<QCheckBox>(*window, "checksumsBox");
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(window->Dialog().m_bWriteChecksums);
    // The member follows the box at once, with no UpdateData call in between.
    box->setChecked(false);
    EXPECT_FALSE(window->Dialog().m_bWriteChecksums);
}

// Each field offers its recent folders in a drop-down (Alt+Down); choosing one fills the field.
TEST_F(WindowControls, FieldOffersItsRecentFoldersAndTakesTheOneChosen)
{
    const QString older = QDir::toNativeSeparators(QStringLiteral("/data/older"));
    const QString newer = QDir::toNativeSeparators(QStringLiteral("/data/newer"));
    // The value names carry the order: "01" is offered first and "02" second. They are written
    // before the window is made.
    ASSERT_TRUE(WriteRegistryValue(kRecentSourcesSettingsKey, QStringLiteral("01"), newer));
    ASSERT_TRUE(WriteRegistryValue(kRecentSourcesSettingsKey, QStringLiteral("02"), older));
    auto window = MakeWindow();
    window->show();
    auto* field = Find<QLineEdit>(*window, "sourceEdit");
    field->setFocus();
    // The key event goes straight to the field, so the test does not depend on the desktop giving
    // the window real keyboard focus.
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendEvent(field, &altDown);
    // sendEvent has returned by now and the menu can still be found, so opening it must not block
    // until a choice is made.
    auto* menu = window->findChild<QMenu*>(QStringLiteral("recentFoldersMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList offered;
    for (QAction* action : menu->actions())
        offered.append(action->text());
    EXPECT_EQ(offered, (QStringList{newer, older}));
    // Index 1 is the older folder. Choosing the second entry shows that the field takes the chosen
    // one and not simply the first.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(field->text(), older);
    menu->close();
}

// A screen reader can name and explain every control the keyboard or the eye can reach.
TEST_F(WindowControls, NameAndDescribeEveryControlForAssistiveTechnology)
{
    auto window = MakeWindow();
    QStringList names;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool reachable = control->focusPolicy() & Qt::TabFocus;
        // Besides the tab stops, the progress bar and named labels that convey something count
        // too. Labels whose object name ends in "Label", such as sourceLabel, are captions of
        // fields and are left out, as are labels without a name.
        const bool telling = qobject_cast<QProgressBar*>(control)
                             || (qobject_cast<QLabel*>(control) && !control->objectName().isEmpty()
                                 && !control->objectName().endsWith(QLatin1String("Label")));
        if (!reachable && !telling)
            continue;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleDescription().isEmpty())
            << control->objectName().toStdString();
        names.append(control->accessibleName());
    }
    // The ten tab stops and the progress bar make eleven, so at least one more telling control
    // must be found.
    EXPECT_GE(names.size(), 12);
    // The two Browse buttons look alike; their names tell them apart.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << names.join(QStringLiteral(" | ")).toStdString();
}

// One finished run, given by its length and whether the window was active, with the answer
// expected for it.
struct AttentionRow {
    const char* name;
    qint64 runMs;
    bool active;
    bool asks;
};

// The rule under test is a static function of two values, so this suite needs neither a window nor
// the window fixture.
class WindowAttention : public ::testing::TestWithParam<AttentionRow> {};

TEST_P(WindowAttention, IsAskedOnlyAfterALongRunInTheBackground)
{
    const AttentionRow& row = GetParam();
    EXPECT_EQ(CFerroloWindow::AsksForAttention(row.runMs, row.active), row.asks);
}

// The limit is exclusive: a run of exactly kAttentionAfterMs does not ask, one millisecond more
// does, and an active window never asks in these rows. The row names become test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, WindowAttention,
    ::testing::Values(
        AttentionRow{"LongInTheBackground", CFerroloWindow::kAttentionAfterMs + 1, false, true},
        AttentionRow{"HourInTheBackground", 3600000, false, true},
        AttentionRow{"LongInFront", CFerroloWindow::kAttentionAfterMs + 1, true, false},
        AttentionRow{"ShortInTheBackground", CFerroloWindow::kAttentionAfterMs, false, false},
        AttentionRow{"InstantInTheBackground", 0, false, false}),
    [](const ::testing::TestParamInfo<AttentionRow>& info) { return info.param.name; });

TEST_F(WindowControls, CloseWithTheCloseButton)
{
    auto window = MakeWindow();
    window->show();
    Find<QPushButton>(*window, "closeButton")->click();
    EXPECT_FALSE(window->isVisible());
    // The result tells the two ways of closing apart: the button accepts, whereas Escape rejects.
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

// Enter in a field neither closes the window nor starts a command, whatever was typed.
TEST_F(WindowControls, IgnoreEnterInAField)
{
    auto window = MakeWindow();
    window->show();
    for (const char* name : {"sourceEdit", "packageEdit"}) {
        // Return is the key on the main block and Enter the one on the number pad. Qt reports them
        // as different keys, so both are tried in both fields.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QLineEdit* edit = Find<QLineEdit>(*window, name);
            edit->setText(QStringLiteral("typed"));
            edit->setFocus();
            // QDialog answers an Enter that a field leaves unhandled by pressing the default
            // button. Close is the default here, so the window has to stop the key from getting
            // that far.
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
            // Anything the key press merely queued runs now, before the window is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(window->isVisible()) << name;
            EXPECT_FALSE(window->IsRunning()) << name;
            EXPECT_EQ(edit->text(), QStringLiteral("typed"));
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowControls, CloseWithEscape)
{
    auto window = MakeWindow();
    window->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the window itself, where QDialog turns Escape into a rejection.
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// The message boxes: caption, icon, text and buttons as the run context asks.
struct MessageBoxRow {
    const char* name;
    // Icon and buttons are what the caller asks for; the three fields after them are what the Qt
    // box must show in return.
    MessageIcon icon;
    MessageButtons buttons;
    QMessageBox::Icon expectedIcon;
    QMessageBox::StandardButtons expectedButtons;
    QMessageBox::StandardButton expectedDefault;
};

// WindowTest is already a Google Test fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class WindowMessageBoxes : public WindowTest, public ::testing::WithParamInterface<MessageBoxRow> {};

TEST_P(WindowMessageBoxes, CarryCaptionIconTextAndButtons)
{
    const MessageBoxRow& row = GetParam();
    // The ampersand, the tags and the line feed would each come out differently if the box took
    // the text as rich text.
    const QString text = QStringLiteral("First line & <b>not bold</b>\nSecond line");
    auto box = CFerroloWindow::CreateMessageBox(text, QStringLiteral("Caption"), row.icon,
                                                row.buttons, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), row.expectedIcon);
    EXPECT_EQ(box->standardButtons(), row.expectedButtons);
    // The default button is what Enter presses, so for a question it decides the answer given
    // without looking.
    EXPECT_EQ(box->standardButton(box->defaultButton()), row.expectedDefault);

    // The line feed gives two lines.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // "qt_msgbox_label" is the name Qt itself gives the label that holds the message text.
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->sizeHint().height(), 2 * label->fontMetrics().lineSpacing());
}

// For YesNo the default is No, so a hasty Enter declines; boxes with a single button have OK as
// their default.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowMessageBoxes,
    ::testing::Values(
        MessageBoxRow{"InformationOk", MessageIcon::Information, MessageButtons::Ok,
                      QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
        MessageBoxRow{"WarningYesNo", MessageIcon::Warning, MessageButtons::YesNo,
                      QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::No},
        MessageBoxRow{"ErrorOk", MessageIcon::Error, MessageButtons::Ok, QMessageBox::Critical,
                      QMessageBox::Ok, QMessageBox::Ok}),
    [](const ::testing::TestParamInfo<MessageBoxRow>& info) { return info.param.name; });

TEST_F(WindowControls, AnswerAQuestionWithTheButtonTheUserPressed)
{
    CFerroloWindow window;  // real message boxes, no responder
    window.show();
    // Both answers are tried, so a ShowMessage that always returned the same one would fail in one
    // of the rounds.
    for (const MessageAnswer wanted : {MessageAnswer::No, MessageAnswer::Yes}) {
        QString caption;
        // The handler must exist before ShowMessage is called, because that call comes back only
        // after the box has been answered. It is local to the round, so each question gets a fresh
        // one.
        ModalHandler handler([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            box->button(wanted == MessageAnswer::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const MessageAnswer answer = window.ShowMessage(LoadResourceString(IDS_CONFIRM_DELETE),
                                                        kCaptionWarning, MessageIcon::Warning,
                                                        MessageButtons::YesNo);
        EXPECT_TRUE(handler.Seen());
        EXPECT_EQ(answer, wanted);
        EXPECT_EQ(caption, kCaptionWarning);
    }
}

TEST_F(WindowControls, TakeEnterInAQuestionAsNo)
{
    CFerroloWindow window;
    window.show();
    // No button is picked here: the key goes to the box, which passes it to its default button,
    // and that is No.
    ModalHandler handler([](QWidget* modal) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(modal, &enter);
    });
    EXPECT_EQ(window.ShowMessage(LoadResourceString(IDS_PACKAGE_NOT_EMPTY), kCaptionWarning,
                                 MessageIcon::Warning, MessageButtons::YesNo),
              MessageAnswer::No);
    EXPECT_TRUE(handler.Seen());
}

TEST_F(WindowControls, TakeEscapeInAQuestionAsNo)
{
    CFerroloWindow window;
    window.show();
    // The box has no Cancel button. QMessageBox then lets Escape stand for the only button with
    // the No role.
    ModalHandler handler([](QWidget* modal) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(modal, &escape);
    });
    EXPECT_EQ(window.ShowMessage(QStringLiteral("Go on?"), kCaptionWarning, MessageIcon::Warning,
                                 MessageButtons::YesNo),
              MessageAnswer::No);
    EXPECT_TRUE(handler.Seen());
}

// The two Browse buttons: which title, initial folder and picker style each asks for.
struct BrowseRow {
    const char* name;
    const char* button;
    // This is the field's caption as the picker's title shows it, not the object name of a widget.
    const char* field;
    // The resource string with this id is the instruction handed to the picker as its title.
    unsigned titleId;
    bool newStyle;
    bool source;  // which field the picked folder goes to
};

class WindowBrowse : public WindowTest, public ::testing::WithParamInterface<BrowseRow> {};

TEST_P(WindowBrowse, SetsThePickedFolderAndRefreshesBothFields)
{
    const BrowseRow& row = GetParam();
    auto window = MakeWindow();
    CFerroloDlg& dlg = window->Dialog();
    dlg.m_strSourceFolder = Native(QStringLiteral("/data/Old source"));
    dlg.m_strPackageFolder = Native(QStringLiteral("/out/Old package"));
    // Passing false copies the dialog's members into the fields, so both fields now show the old
    // folders.
    dlg.UpdateData(false);
    // Typed but not yet exchanged: the refresh replaces it.
    Find<QLineEdit>(*window, row.source ? "packageEdit" : "sourceEdit")->setText("typed");

    QString title, initial;
    // It starts as the opposite of the expected value, so the check below fails if the picker is
    // never called.
    bool newStyle = !row.newStyle;
    // The replacement picker records what it is asked for and answers at once, so no dialog opens
    // in this test.
    window->SetFolderPicker([&](const QString& t, const QString& i, bool n) {
        title = t;
        initial = i;
        newStyle = n;
        return Native(QStringLiteral("/picked/Folder"));
    });
    Find<QPushButton>(*window, row.button)->click();

    EXPECT_EQ(title, LoadResourceString(row.titleId));
    // The picker starts from the folder stored for the button's own field, not from the other one.
    EXPECT_EQ(initial, row.source ? Native("/data/Old source") : Native("/out/Old package"));
    EXPECT_EQ(newStyle, row.newStyle);
    // In the Source row the source becomes /picked/Folder and the package stays /out/Old package;
    // the Package row is the reverse. Members and fields must agree, so the text typed in the
    // other field is gone.
    const QString expectedSource = row.source ? Native("/picked/Folder") : Native("/data/Old source");
    const QString expectedPackage = row.source ? Native("/out/Old package") : Native("/picked/Folder");
    EXPECT_EQ(dlg.m_strSourceFolder, expectedSource);
    EXPECT_EQ(dlg.m_strPackageFolder, expectedPackage);
    EXPECT_EQ(window->SourceFieldText(), expectedSource);
    EXPECT_EQ(window->PackageFieldText(), expectedPackage);
}

TEST_P(WindowBrowse, ChangesNothingWhenCancelled)
{
    const BrowseRow& row = GetParam();
    auto window = MakeWindow();
    window->Dialog().m_strSourceFolder = Native(QStringLiteral("/data/Source"));
    window->Dialog().UpdateData(false);
    Find<QLineEdit>(*window, "packageEdit")->setText("typed package");
    // An empty string is how a picker reports that the user cancelled.
    window->SetFolderPicker([](const QString&, const QString&, bool) { return QString(); });

    Find<QPushButton>(*window, row.button)->click();

    EXPECT_EQ(window->SourceFieldText(), Native("/data/Source"));
    // Cancelling copies nothing in either direction: the typed text stays in the field, and the
    // package member checked below stays empty.
    EXPECT_EQ(window->PackageFieldText(), QStringLiteral("typed package"));
    EXPECT_EQ(window->Dialog().m_strSourceFolder, Native("/data/Source"));
    EXPECT_TRUE(window->Dialog().m_strPackageFolder.isEmpty());
}

TEST_P(WindowBrowse, OpensAFolderPickerOnTheInitialFolder)
{
    const BrowseRow& row = GetParam();
    // The real picker needs a folder that exists, so the made-up paths of the other tests would
    // not do here.
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    auto window = MakeWindow();  // no folder picker set: the real one opens
    (row.source ? window->Dialog().m_strSourceFolder : window->Dialog().m_strPackageFolder) =
        Native(start.path());
    window->Dialog().UpdateData(false);
    window->show();

    ModalHandler handler([&](QWidget* modal) {
        // The casts below rely on the picker being a QFileDialog; a native system dialog would not
        // be a widget the handler could examine.
        auto* picker = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(picker, nullptr);
        // The title names the field the picked folder fills.
        EXPECT_EQ(picker->windowTitle(), QString::fromLatin1(row.field) + QStringLiteral(" \u2014 ")
                                             + LoadResourceString(row.titleId));
        // A folder picker: no mode that picks files.
        EXPECT_NE(picker->fileMode(), QFileDialog::AnyFile);
        EXPECT_NE(picker->fileMode(), QFileDialog::ExistingFile);
        EXPECT_NE(picker->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
        // Only the new-style picker lets the user make folders.
        EXPECT_EQ(picker->testOption(QFileDialog::ReadOnly), !row.newStyle);
        // Both sides are resolved first, since the temporary folder may be reached through a
        // symbolic link and then have two spellings.
        EXPECT_EQ(QDir(picker->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
        picker->reject();
    });
    Find<QPushButton>(*window, row.button)->click();

    EXPECT_TRUE(handler.Seen());
    // The picker was rejected, so the field must still show the folder it started with.
    EXPECT_EQ(row.source ? window->SourceFieldText() : window->PackageFieldText(),
              Native(start.path()));
}

// The source picker is the old style and therefore read-only; the package picker is the new style
// and can create folders.
INSTANTIATE_TEST_SUITE_P(
    Buttons, WindowBrowse,
    ::testing::Values(BrowseRow{"Source", "browseSourceButton", "Source Location", IDS_BROWSE_SOURCE_TITLE, false, true},
                      BrowseRow{"Package", "browsePackageButton", "Package Location", IDS_BROWSE_PACKAGE_TITLE, true,
                                false}),
    [](const ::testing::TestParamInfo<BrowseRow>& info) { return info.param.name; });

TEST_F(WindowControls, ShowTheAboutBoxWithIconNameVersionNoticeAndOk)
{
    auto window = MakeWindow();
    window->show();
    QStringList texts;
    bool hasIcon = false;
    QString title;
    ModalHandler handler([&](QWidget* modal) {
        title = modal->windowTitle();
        // Labels with text are collected in the order Qt lists the children, and the checks after
        // the dialog rely on name, version and notice coming in that order. The label with the
        // icon adds no text.
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts.append(label->text());
            if (!label->pixmap().isNull())
                hasIcon = true;
        }
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        // Pressing OK ends the dialog and lets ShowAboutBox return.
        ok->click();
    });
    window->ShowAboutBox();

    EXPECT_TRUE(handler.Seen());
    EXPECT_EQ(title, QStringLiteral("About Vantora Ferrolo"));
    // This has to stop the test on a mismatch, because the lines below read the list at fixed
    // positions.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0), QStringLiteral("Vantora Ferrolo"));
    // At least one dot is required: "Version 1.2" and "Version 1.2.3" match, "Version 1" does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+(\\.\\d+)+$")).match(texts.at(1)).hasMatch())
        << texts.at(1).toStdString();
    EXPECT_TRUE(texts.at(2).contains(QStringLiteral("Brenlow")));
    EXPECT_TRUE(hasIcon);
}

#ifndef Q_OS_WIN
TEST_F(WindowControls, OfferTheAboutBoxInTheContextMenu)
{
    auto window = MakeWindow();
    // With this policy Qt builds the context menu from the window's own actions, so finding the
    // action in that list is enough to show that the menu offers it.
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* about = nullptr;
    for (QAction* action : window->actions()) {
        if (action->text() == LoadResourceString(IDS_ABOUTBOX))
            about = action;
    }
    ASSERT_NE(about, nullptr);

    window->show();
    ModalHandler handler([](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("About Vantora Ferrolo"));
    });
    about->trigger();
    EXPECT_TRUE(handler.Seen());
}
#endif

TEST_F(WindowControls, F1OpensTheHelpPageAndEveryControlHasATooltip)
{
    auto window = MakeWindow();
    window->show();
    QString title;
    QString text;
    // Title and text are copied out while the help dialog is open, so the checks do not touch the
    // dialog after the call has returned.
    ModalHandler handler([&](QWidget* modal) {
        title = modal->windowTitle();
        text = modal->findChild<QPlainTextEdit*>(QStringLiteral("helpText"))->toPlainText();
    });
    // The action is triggered directly, and its F1 shortcut is checked on its own below, so the
    // test does not depend on real keyboard focus.
    window->findChild<QAction*>(QStringLiteral("helpAction"))->trigger();
    EXPECT_TRUE(handler.Seen());
    EXPECT_EQ(title, QStringLiteral("Vantora Ferrolo Help"));
    EXPECT_TRUE(text.contains(QStringLiteral("Verify")));
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("helpAction"))->shortcut(),
              QKeySequence(Qt::Key_F1));

    // These are the same ten controls as in the tab order; a control added there needs a tooltip
    // and an entry here.
    for (const char* name : {"sourceEdit", "packageEdit", "browseSourceButton", "browsePackageButton",
                             "checksumsBox", "checkButton", "verifyButton", "prepareGlobalButton",
                             "prepareButton", "closeButton"})
        EXPECT_FALSE(Find<QWidget>(*window, name)->toolTip().isEmpty()) << name;
    EXPECT_FALSE(Find<QLineEdit>(*window, "sourceEdit")->placeholderText().isEmpty());
    EXPECT_FALSE(Find<QLineEdit>(*window, "packageEdit")->placeholderText().isEmpty());
}

TEST_F(WindowControls, HoldTheProgressPositionInsideTheRangeLikeTheNativeBar)
{
    auto window = MakeWindow();
    window->SetProgressRange(0, 400);
    // The position sits at the very end of the range, so the smaller range that follows leaves it
    // outside. A plain QProgressBar would reset itself then.
    window->SetProgressPosition(400);
    // A smaller range keeps the position at its end instead of resetting the bar.
    window->SetProgressRange(0, 200);
    EXPECT_EQ(window->ProgressPosition(), 200);
    window->SetProgressPosition(250);
    EXPECT_EQ(window->ProgressPosition(), 200);
    // Going from 200 to 0 shows that the value is moved to the nearest end; a bar that ignored
    // values outside its range would stay at 200.
    window->SetProgressPosition(-5);
    EXPECT_EQ(window->ProgressPosition(), 0);
    // A value inside the range is taken as it is, even after values beyond both ends.
    window->SetProgressPosition(150);
    EXPECT_EQ(window->ProgressPosition(), 150);
}
