// The two prepare buttons of the window, end to end on small real folder trees: the progress
// bar around a run, the controls held while it runs (Close turned into Stop), the questions
// answered, the package and the closing message after all work, and the folders remembered
// afterwards.
#include "WindowFixture.h"

#include "common/CopyFileTo.h"
#include "common/TempTree.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/WorkerThread.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Wraps the path in plain double quotes and escapes nothing inside it. The tests append the result
// to a message resource to build the exact closing text they expect.
QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// These are the object names findChild looks up, so each must match a widget of the window
// exactly; a name that matches none gives a null pointer, which the loops below dereference. Seven
// names are listed, and the count of enabled ones is checked against this list, so adding a
// control here can change the expected number.
const char* const kControls[] = {"sourceEdit",          "packageEdit",   "browseSourceButton",
                                 "browsePackageButton", "prepareButton", "prepareGlobalButton",
                                 "closeButton"};

} // namespace

// Shared by the plain run tests and, through WindowQuestions, by the parameterised ones. A test
// that wants to know how the window looked during a message calls RecordMoments before pressing a
// button, then reads moments afterwards.
class WindowRun : public WindowSampleTest {
protected:
    // Searches by type as well as by name, so a widget of that name which is no QPushButton also
    // comes back as null.
    QPushButton* Button(CFerroloWindow& window, const char* name)
    {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    QProgressBar* Bar(CFerroloWindow& window)
    {
        return window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    }

    // What the window looked like while each message box was open.
    struct Moment {
        // Qt reports a child as visible only while its window is shown too, so a test must call
        // show() first; otherwise false here would prove nothing about the bar.
        bool barVisible;
        bool running;
        // How many of kControls were enabled, from 0 to 7.
        int enabledControls;
        QString closeText;
    };

    // Installs the hook that runs while a message is open and takes the place of any hook set
    // before. It keeps a reference to the window, so the window must outlive the last message.
    void RecordMoments(CFerroloWindow& window)
    {
        duringMessage = [this, &window] {
            int enabled = 0;
            // isEnabled() is a bool, so each enabled control adds one. A control also counts as
            // disabled when a parent widget is disabled.
            for (const char* name : kControls)
                enabled += window.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled();
            moments.append({Bar(window)->isVisible(), window.IsRunning(), enabled,
                            ShownText(Button(window, "closeButton")->text())});
        };
    }

    // One entry for each message since RecordMoments was called, in order; when it is called
    // before the first message, moments.at(i) belongs to messages.at(i).
    QList<Moment> moments;
};

TEST_F(WindowRun, PrepareMakesThePackageAndShowsTheSuccessMessage)
{
    auto window = MakeWindow();
    // Without this the bar would read as hidden throughout, and the checks on it would pass
    // whatever the run did.
    window->show();
    RecordMoments(*window);
    EXPECT_FALSE(Bar(*window)->isVisible());
    window->SetFieldTexts(source, package);

    PressAndWait(*window, "prepareButton");

    // An ASSERT, because the at(0) calls below need an entry to read.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, LoadResourceString(IDS_PACKAGE_GENERATED) + Quoted(package));
    EXPECT_EQ(messages.at(0).caption, QStringLiteral("Vantora Ferrolo"));
    EXPECT_EQ(messages.at(0).icon, MessageIcon::Information);
    EXPECT_TRUE(tree.Exists("Out/Unit1/CubeMapMeta.xml"));
    EXPECT_TRUE(tree.Exists("Out/Unit2/Vantora.xml"));
    EXPECT_EQ(tree.ReadFile("Out/Unit1/tiles/t0.jpg"), QByteArray("tile"));
    EXPECT_TRUE(tree.Exists("Out/SharedData"));
    // The sample packs without a problem, and a run like that leaves no log behind. The Global
    // test below provokes a warning to get one.
    EXPECT_FALSE(tree.Exists("Out/PackLog.txt"));

    // The closing message comes once the work has ended: the bar already hidden, every
    // control but Stop held until the message is closed.
    ASSERT_EQ(moments.size(), 1);
    EXPECT_FALSE(moments.at(0).barVisible);
    // The run counts as running until its closing message is dismissed, even though the package is
    // already complete on disk.
    EXPECT_TRUE(moments.at(0).running);
    // Of the seven controls six are held; the one left is closeButton, which reads Stop at this
    // point.
    EXPECT_EQ(moments.at(0).enabledControls, 1);
    EXPECT_EQ(moments.at(0).closeText, QStringLiteral("Stop"));

    // Afterwards: bar hidden, controls back, Close again, folders remembered.
    EXPECT_FALSE(Bar(*window)->isVisible());
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(ShownText(Button(*window, "closeButton")->text()), QStringLiteral("Close"));
    for (const char* name : kControls)
        EXPECT_TRUE(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    // Comparing with a one-entry list checks both the folder and that nothing else was remembered
    // beside it.
    EXPECT_EQ(Stored(kSourceSettingsKey), QStringList{source});
    EXPECT_EQ(Stored(kPackageSettingsKey), QStringList{package});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowRun, VerifyAPackageFromTheContextMenuShowsTheVerdict)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    PressAndWait(*window, "prepareButton");
    messages.clear();
    auto* verify = window->findChild<QAction*>(QStringLiteral("verifyAction"));
    ASSERT_NE(verify, nullptr);
    EXPECT_TRUE(window->actions().contains(verify));
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_FALSE(verify->shortcut().isEmpty());

    struct Case {
        QString picked;
        VerifyOutcome outcome;
        QString verdict;
        MessageIcon icon;
    };
    const QString missing = tree.Path("Nothing");
    const Case cases[] = {
        // Packed without a checksum list: sound as far as it could be checked, and said so.
        {package, VerifyOutcome::Sound,
         QStringLiteral("Sound package, but its files' contents were not checked (no "
                        "SHA256SUMS): ")
             + package,
         MessageIcon::Warning},
        {missing, VerifyOutcome::Unreadable, QStringLiteral("Cannot read the package: ") + missing,
         MessageIcon::Error},
    };
    for (const Case& c : cases) {
        messages.clear();
        window->SetPackagePicker([&c] { return c.picked; });
        verify->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));
        EXPECT_EQ(window->LastVerifyReport().outcome, c.outcome);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).text, c.verdict);
        EXPECT_EQ(messages.at(0).caption, QStringLiteral("Verify a package"));
        EXPECT_EQ(messages.at(0).icon, c.icon);
    }
    // A cancelled picker starts nothing.
    messages.clear();
    window->SetPackagePicker([] { return QString(); });
    verify->trigger();
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(WindowRun, RunWhoseThreadCannotStartSaysSoAndLeavesTheWindowReady)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);

    {
        // Only the lifetime of this object matters: the surrounding braces end it before the
        // second run, which needs its thread to start.
        const CFailingThreadStarts noThreads;
        PressAndWait(*window, "prepareButton");
    }

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).text.startsWith(QStringLiteral("The run could not start")))
        << messages.at(0).text.toStdString();
    EXPECT_EQ(messages.at(0).icon, MessageIcon::Error);
    // A run that never started must not leave an empty package folder behind.
    EXPECT_FALSE(tree.Exists("Out"));
    EXPECT_EQ(ShownText(Button(*window, "closeButton")->text()), QStringLiteral("Close"));
    for (const char* name : kControls)
        EXPECT_TRUE(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;

    // The next run, with threads to spare, packs as ever.
    PressAndWait(*window, "prepareButton");
    EXPECT_TRUE(tree.Exists("Out/Unit1/CubeMapMeta.xml"));
}

TEST_F(WindowRun, EscapeCloseBoxAndStopAskToStopAndNoLetsTheRunGoOn)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::No};
    QPushButton* prepare = Button(*window, "prepareButton");
    bool closed = true;
    // While the closing message is open the run has not ended yet.
    duringMessage = [&] {
        if (messages.size() != 1)
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &escape);
        closed = window->close();
        Button(*window, "closeButton")->click();
        const QPoint centre = prepare->rect().center();
        QCoreApplication::postEvent(prepare, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                             Qt::LeftButton, Qt::LeftButton,
                                                             Qt::NoModifier));
        QCoreApplication::postEvent(prepare, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                             Qt::LeftButton, Qt::NoButton,
                                                             Qt::NoModifier));
    };

    PressAndWait(*window, "prepareButton");
    duringMessage = nullptr;
    QCoreApplication::processEvents();

    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->isVisible());
    const QString stop = CFerroloWindow::StopQuestion();
    EXPECT_EQ(stop, QStringLiteral("Stop packing? The unfinished package will be deleted.\n"
                                   "The run is paused until you answer."));
    EXPECT_EQ(MessageTexts(), (QStringList{LoadResourceString(IDS_PACKAGE_GENERATED) + Quoted(package),
                                           stop, stop, stop}));
    for (int i = 1; i < messages.size(); ++i) {
        EXPECT_EQ(messages.at(i).buttons, MessageButtons::YesNo);
        EXPECT_EQ(messages.at(i).caption, kCaptionWarning);
    }
    EXPECT_FALSE(window->StopRequested());
    EXPECT_TRUE(tree.Exists("Out/Unit1/CubeMapMeta.xml"));
    EXPECT_FALSE(window->IsRunning());
}

TEST_F(WindowRun, RefuseEmptyFieldsWithoutShowingTheBar)
{
    auto window = MakeWindow();
    window->show();
    RecordMoments(*window);

    PressAndWait(*window, "prepareButton");

    ASSERT_EQ(messages.size(), 1);
    // The run's own words first, then the window's next step; the focus goes to the field.
    EXPECT_EQ(messages.at(0).text, LoadResourceString(IDS_SELECT_SOURCE_FIRST)
                                       + QStringLiteral("\n\nType the folder that holds the Vantora "
                                                        "sites into Source Location, or choose it "
                                                        "with Browse."));
    EXPECT_EQ(window->focusWidget(), window->findChild<QWidget*>(QStringLiteral("sourceEdit")));
    EXPECT_EQ(messages.at(0).caption, kCaptionError);
    EXPECT_EQ(messages.at(0).icon, MessageIcon::Error);
    EXPECT_FALSE(moments.at(0).barVisible);
    EXPECT_FALSE(Bar(*window)->isVisible());
    EXPECT_TRUE(Stored(kSourceSettingsKey).isEmpty());
}

TEST_F(WindowRun, HideTheBarAndDeleteThePackageFolderAfterARunThatFoundNoSite)
{
    const QString empty = tree.MakeFolder("Empty source");
    auto window = MakeWindow();
    window->show();
    RecordMoments(*window);
    window->SetFieldTexts(empty, package);

    PressAndWait(*window, "prepareButton");

    // The refusal comes once the unfinished package is gone and the bar hidden.
    EXPECT_EQ(MessageTexts(), QStringList{LoadResourceString(IDS_NO_VANTORA_DATA)
                                          + QStringLiteral("\n\nSource Location: \"%1\"\nChoose the "
                                                           "folder that holds the site folders (each "
                                                           "with its Vantora.xml).")
                                                .arg(empty)});
    EXPECT_FALSE(moments.at(0).barVisible);
    EXPECT_FALSE(Bar(*window)->isVisible());
    EXPECT_FALSE(tree.Exists("Out"));
    EXPECT_TRUE(Stored(kPackageSettingsKey).isEmpty());
}

// The two questions before a package folder that holds data is emptied.
struct QuestionRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // characters GoogleTest accepts there.
    const char* name;
    // Used in order, one for each question; a No ends the asking, so nothing may follow it.
    QList<MessageAnswer> answers;
    int questions;     // how many were asked
    bool dataDeleted;  // the old file is gone and the package made
};

// WindowRun is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WindowQuestions : public WindowRun, public ::testing::WithParamInterface<QuestionRow> {};

TEST_P(WindowQuestions, AreAnsweredBeforeAnythingIsDeleted)
{
    const QuestionRow& row = GetParam();
    // A single file in the location is enough to raise the questions, and its survival shows later
    // whether anything was deleted.
    tree.WriteFile("Out/old.txt", "earlier package");
    auto window = MakeWindow();
    answers = row.answers;
    window->SetFieldTexts(source, package);

    PressAndWait(*window, "prepareButton");

    // At least, not exactly: a run that goes ahead adds its closing message after the questions.
    ASSERT_GE(messages.size(), row.questions);
    // In the order they are asked, so a row with one question checks only the first text.
    const QStringList questionTexts = {LoadResourceString(IDS_PACKAGE_NOT_EMPTY),
                                       LoadResourceString(IDS_CONFIRM_DELETE)};
    for (int i = 0; i < row.questions; ++i) {
        // The folder and what it holds follow on lines of their own.
        EXPECT_TRUE(messages.at(i).text.startsWith(questionTexts.at(i) + QLatin1Char('\n')))
            << messages.at(i).text.toStdString();
        EXPECT_EQ(messages.at(i).caption, kCaptionWarning);
        EXPECT_EQ(messages.at(i).icon, MessageIcon::Warning);
        EXPECT_EQ(messages.at(i).buttons, MessageButtons::YesNo);
    }
    // The old file and the new package exclude each other: either the data was kept and nothing
    // packed, or it was emptied and packed.
    EXPECT_EQ(tree.Exists("Out/old.txt"), !row.dataDeleted);
    EXPECT_EQ(tree.Exists("Out/Unit1/CubeMapMeta.xml"), row.dataDeleted);
    if (row.dataDeleted) {
        // For two Yes answers this is 2 + 1 = 3 messages; for a single No the branch below expects
        // just 1.
        ASSERT_EQ(messages.size(), row.questions + 1);
        EXPECT_EQ(messages.last().text, LoadResourceString(IDS_PACKAGE_GENERATED) + Quoted(package));
    } else {
        EXPECT_EQ(messages.size(), row.questions);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WindowQuestions,
    ::testing::Values(QuestionRow{"NoKeepsTheData", {MessageAnswer::No}, 1, false},
                      QuestionRow{"YesThenNoKeepsTheData", {MessageAnswer::Yes, MessageAnswer::No},
                                  2, false},
                      QuestionRow{"YesYesEmptiesAndPacks", {MessageAnswer::Yes, MessageAnswer::Yes},
                                  2, true}),
    [](const ::testing::TestParamInfo<QuestionRow>& info) { return info.param.name; });

TEST_F(WindowRun, PrepareForGlobalLeavesTheArchiveAndRemembersTheLocation)
{
    // The bundled sample, copied: the Global command writes SWLocation.xml into the source.
    const QString examples = QDir::toNativeSeparators(QStringLiteral(FERROLO_EXAMPLES_DIR));
    const QString plant = tree.Path("Sample/Plant");
    tree.MakeFolder("Sample");
    // Plant and Library are copied side by side, as they lie in the examples folder, so relative
    // links between them keep working.
    ASSERT_TRUE(CopyFileTo(examples + QDir::separator() + "Plant", plant));
    ASSERT_TRUE(CopyFileTo(examples + QDir::separator() + "Library", tree.Path("Sample/Library")));
    // Unit1 links a photo.jpg of its own, different from Unit2's: the Global package keeps one,
    // the run warns, and the closing message names the log.
    ASSERT_TRUE(QFile::rename(tree.Path("Sample/Library/Pump P-7.jpg"), tree.Path("Sample/Library/photo.jpg")));
    tree.WriteFile("Sample/Plant/Unit1/markup.xml",
                   tree.ReadFile("Sample/Plant/Unit1/markup.xml").replace("Pump P-7.jpg", "photo.jpg"));
    // A location file that came with the sample would make the later check pass even if the run
    // wrote none.
    if (tree.Exists("Sample/Plant/SWLocation.xml")) {
        ASSERT_TRUE(QFile::remove(tree.Path("Sample/Plant/SWLocation.xml")));
    }

    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(plant, package);
    QList<bool> stagingThere;
    // Notes at each message whether the staging folder still exists. The expected list of one
    // false means one message, shown after the folder was removed.
    duringMessage = [&] { stagingThere.append(tree.Exists("Out/Package")); };

    PressAndWait(*window, "prepareGlobalButton");

    EXPECT_TRUE(tree.Exists("Out/Archive/Plant.zpk"));
    EXPECT_FALSE(tree.Exists("Out/Package"));
    EXPECT_TRUE(tree.Exists("Sample/Plant/SWLocation.xml"));
    // The closing message names the archive, once the folder it was made from is gone, and
    // the pack log in the package location.
    ASSERT_EQ(messages.size(), 1);
    // Only the start and the end of the text are pinned, leaving whatever stands between the
    // archive's path and the log's open.
    EXPECT_TRUE(messages.at(0).text.startsWith(LoadResourceString(IDS_PACKAGE_GENERATED)
                                               + Quoted(tree.Path("Out/Archive/Plant.zpk"))));
    EXPECT_TRUE(messages.at(0).text.endsWith(LoadResourceString(IDS_LOG_SAVED_AT)
                                             + QDir::toNativeSeparators(package + QStringLiteral("/PackLog.txt"))));
    EXPECT_EQ(messages.at(0).caption, QStringLiteral("Vantora Ferrolo"));
    EXPECT_EQ(stagingThere, QList<bool>{false});

    // The fields still show what the user entered; the location is remembered without the
    // Package suffix of the run.
    EXPECT_EQ(window->SourceFieldText(), plant);
    EXPECT_EQ(window->PackageFieldText(), package);
    EXPECT_EQ(Stored(kSourceSettingsKey), QStringList{plant});
    // The run worked in Out/Package, but the remembered folder must be Out; otherwise the next
    // Global run would start one level too deep.
    EXPECT_EQ(Stored(kPackageSettingsKey), QStringList{package});
    // The flag must not outlast the run that set it.
    EXPECT_FALSE(window->Dialog().m_bGlobal);
    EXPECT_FALSE(Bar(*window)->isVisible());
}
