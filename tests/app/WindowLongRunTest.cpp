// A run long enough to watch: thousands of small files, so that packing takes seconds. The
// window keeps answering meanwhile, the line under the bar follows the work, Stop ends the
// run without leaving a package, the real boxes default to No and open what they name, and a
// picture of the running window can be saved.
#include "WindowFixture.h"

#include "app/FerroloApp.h"
#include "app/PathWrap.h"
#include "common/TempTree.h"
#include "support/Messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QUrl>
#include <QKeyEvent>

#include <algorithm>

namespace {

constexpr int kSites = 4;
constexpr int kFilesPerSite = 2500;

// Every file below `folder` with its relative path and content, in a stable order. The
// Global command writes SWLocation.xml into the source by design: `skipScanWorld` leaves it out.
QByteArray TreeDigest(const QString& folder, bool skipScanWorld = false)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!(skipScanWorld && it.fileName() == QLatin1String("SWLocation.xml")))
            files.append(file);
    }
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& file : files) {
        hash.addData(QDir(folder).relativeFilePath(file).toUtf8());
        QFile content(file);
        if (content.open(QIODevice::ReadOnly))
            hash.addData(content.readAll());
    }
    return hash.result();
}

// The longest pause allowed between two turns of the event loop during a run. A machine
// busier than its processors can follow pauses any thread now and then, whatever the
// program does; there only a window that stopped answering (seconds) is caught.
qint64 LongestAllowedPauseMs()
{
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    double load = 0.0;
    if (loadFile.open(QIODevice::ReadOnly))
        load = loadFile.readAll().split(' ').value(0).toDouble();
    const int processors = qMax(1, QThread::idealThreadCount());
    return load > 1.5 * processors ? 500 : 100;
}

} // namespace

class WindowLongRun : public WindowTest {
protected:
    static void SetUpTestSuite()
    {
        s_data = new TempTree;
        const QByteArray tile(4096, 't');
        for (int site = 0; site < kSites; ++site) {
            const QString unit = QStringLiteral("Plant/Unit%1").arg(site);
            s_data->WriteSite(unit, QStringLiteral("%1-2222-3333-4444-555555555555")
                                        .arg(10000000 + site));
            for (int file = 0; file < kFilesPerSite; ++file)
                s_data->WriteFile(unit + QStringLiteral("/tiles/t%1.jpg").arg(file), tile);
        }
        s_data->WriteFile(QStringLiteral("Plant/SiteMap.htm"), "<html/>");
        s_data->WriteFile(QStringLiteral("Plant/SiteMap.png"), "png");
    }

    static void TearDownTestSuite()
    {
        delete s_data;
        s_data = nullptr;
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        source = s_data->Path("Plant");
        package = out.Path("Out");
    }

    template <typename T>
    static T* Find(CFerroloWindow& window, const char* name)
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    // The window is ready for the next command: Close again, every control usable, no bar.
    static void ExpectReady(CFerroloWindow& window)
    {
        EXPECT_FALSE(window.IsRunning());
        EXPECT_EQ(ShownText(Find<QPushButton>(window, "closeButton")->text()),
                  QStringLiteral("Close"));
        for (QPushButton* button : window.findChildren<QPushButton*>())
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_FALSE(Find<QProgressBar>(window, "progressBar")->isVisible());
        EXPECT_FALSE(Find<QLabel>(window, "progressText")->isVisible());
    }

    static TempTree* s_data;
    TempTree out;
    QString source;
    QString package;
};

TempTree* WindowLongRun::s_data = nullptr;

TEST_F(WindowLongRun, KeepsTheWindowAnsweringAndTellsTheWorkUnderTheBar)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    const QLabel* line = Find<QLabel>(*window, "progressText");
    const QProgressBar* bar = Find<QProgressBar>(*window, "progressBar");

    QStringList texts;
    QList<int> fills;
    QStringList titles;
    qint64 longestGap = 0;
    int ticks = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!window->IsRunning())
            return;
        ++ticks;
        longestGap = qMax(longestGap, sinceTick.restart());
        if (line->isVisible() && !line->text().isEmpty() && !texts.contains(line->text()))
            texts.append(line->text());
        if (bar->isVisible()) {
            fills.append(bar->value());
            titles.append(window->windowTitle());
        }
    });
    sinceTick.start();
    ticker.start();

    PressAndWait(*window, "prepareButton");

    EXPECT_GE(ticks, 10) << "the run was too short to watch";
    EXPECT_LE(longestGap, LongestAllowedPauseMs());
    EXPECT_GE(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    // The bar moves forward only, and shows something between empty and full.
    ASSERT_FALSE(fills.isEmpty());
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(),
                            [&](int fill) { return fill > 0 && fill < bar->maximum(); }));
    // The title shows the share done while the bar shows, and goes back after the run.
    const QRegularExpression share(QStringLiteral("^\\d{1,3} % \u2014 Vantora Ferrolo$"));
    ASSERT_FALSE(titles.isEmpty());
    for (const QString& title : titles)
        EXPECT_TRUE(share.match(title).hasMatch()) << title.toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vantora Ferrolo"));
    EXPECT_EQ(MessageTexts(),
              QStringList{LoadResourceString(IDS_PACKAGE_GENERATED) + QLatin1Char('"') + package
                          + QLatin1Char('"')});
    EXPECT_TRUE(out.Exists(QStringLiteral("Out/Unit3/tiles/t%1.jpg").arg(kFilesPerSite - 1)));
    ExpectReady(*window);
}

// Presses Stop, once, as soon as the run shows its bar; the Stop question is answered by the
// test's answers.
class StopWhenTheBarShows {
public:
    // `closeWindow`: the window's own close (the title bar's button) in place of Stop.
    explicit StopWhenTheBarShows(CFerroloWindow& window, bool closeWindow = false)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &window, closeWindow] {
            auto* bar = window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
            if (pressed || !window.IsRunning() || !bar->isVisible())
                return;
            pressed = true;
            auto* close = window.findChild<QPushButton*>(QStringLiteral("closeButton"));
            if (closeWindow)
                window.close();
            else
                close->click();
            lineAfterStop = window.findChild<QLabel*>(QStringLiteral("progressText"))->text();
            stopEnabledAfterStop = close->isEnabled();
        });
        m_timer.start();
    }

    bool pressed = false;
    QString lineAfterStop;
    bool stopEnabledAfterStop = true;

private:
    QTimer m_timer;
};

TEST_F(WindowLongRun, StopDeletesTheUnfinishedPackageAndLeavesTheSourceAsItWas)
{
    const QByteArray before = TreeDigest(source);
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    answers = {MessageAnswer::Yes};
    StopWhenTheBarShows stop(*window);

    PressAndWait(*window, "prepareButton");

    ASSERT_TRUE(stop.pressed);
    ASSERT_EQ(messages.size(), 1) << MessageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(messages.at(0).text, CFerroloWindow::StopQuestion());
    EXPECT_EQ(messages.at(0).buttons, MessageButtons::YesNo);
    EXPECT_EQ(stop.lineAfterStop, QStringLiteral("Stopping\u2026"));
    EXPECT_FALSE(stop.stopEnabledAfterStop);
    EXPECT_EQ(window->Dialog().m_runOutcome, RunOutcome::Cancelled);
    EXPECT_FALSE(out.Exists(QStringLiteral("Out")));
    EXPECT_EQ(TreeDigest(source), before);
    EXPECT_TRUE(Stored(kPackageSettingsKey).isEmpty());
    ExpectReady(*window);
    // The window says what the stop left, and keeps the window open: only Stop was pressed.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("resultPanel"))->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("resultText"))->text(),
              QStringLiteral("Stopped: nothing was made; the unfinished package was deleted."));
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("openResultFolderButton"))->isVisible());
}

TEST_F(WindowLongRun, StopOfARunIntoAnEarlierPackageSaysItIsBackAsItWas)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    PressAndWait(*window, "prepareButton");
    ASSERT_EQ(window->Dialog().m_runOutcome, RunOutcome::Completed);
    const QByteArray earlier = TreeDigest(package);

    // Yes to the two emptying questions, then Yes to Stop.
    messages.clear();
    answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
    StopWhenTheBarShows stop(*window);
    PressAndWait(*window, "prepareButton");

    ASSERT_TRUE(stop.pressed);
    ASSERT_EQ(window->Dialog().m_runOutcome, RunOutcome::Cancelled);
    EXPECT_EQ(TreeDigest(package), earlier);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("resultText"))->text(),
              QStringLiteral("Stopped: nothing was made; the earlier package is back as it was."));
}

TEST_F(WindowLongRun, ClosingTheWindowDuringARunAsksToStopAndYesClosesItOnceStopped)
{
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        auto window = MakeWindow();
        window->show();
        window->SetFieldTexts(source, package);
        messages.clear();
        answers = {answer};
        StopWhenTheBarShows stop(*window, true);

        PressAndWait(*window, "prepareButton");

        ASSERT_TRUE(stop.pressed);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.at(0).text, CFerroloWindow::StopQuestion());
        const bool yes = answer == MessageAnswer::Yes;
        EXPECT_EQ(window->isVisible(), !yes);
        EXPECT_EQ(window->Dialog().m_runOutcome, yes ? RunOutcome::Cancelled : RunOutcome::Completed);
        // A No goes on to a whole package; a Yes leaves none.
        EXPECT_EQ(out.Exists(QStringLiteral("Out")), !yes);
        QDir(out.Path(QStringLiteral("Out"))).removeRecursively();
    }
}

TEST_F(WindowLongRun, StopInAGlobalRunLeavesNoArchiveNoLogAndNoStagingFolder)
{
    const QByteArray before = TreeDigest(source, true);
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    answers = {MessageAnswer::Yes};
    StopWhenTheBarShows stop(*window);

    PressAndWait(*window, "prepareGlobalButton");

    ASSERT_TRUE(stop.pressed);
    EXPECT_EQ(MessageTexts(), QStringList{CFerroloWindow::StopQuestion()});
    EXPECT_EQ(window->Dialog().m_runOutcome, RunOutcome::Cancelled);
    EXPECT_FALSE(out.Exists(QStringLiteral("Out/Package/Plant")));
    EXPECT_FALSE(out.Exists(QStringLiteral("Out/Archive/Plant.zpk")));
    EXPECT_FALSE(out.Exists(QStringLiteral("Out/PackLog.txt")));
    EXPECT_EQ(TreeDigest(source, true), before);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("resultText"))->text(),
              QStringLiteral("Stopped: no archive was made; the unfinished package was deleted."));
    EXPECT_FALSE(window->Dialog().m_bGlobal);
    ExpectReady(*window);
}

// Presses Stop, once, as soon as the line under the bar starts with `text`.
class StopWhenTheLineShows {
public:
    StopWhenTheLineShows(CFerroloWindow& window, const QString& text)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, &window, text] {
            auto* line = window.findChild<QLabel*>(QStringLiteral("progressText"));
            if (pressed || !window.IsRunning() || !line->text().startsWith(text))
                return;
            pressed = true;
            window.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
        });
        m_timer.start();
    }

    bool pressed = false;

private:
    QTimer m_timer;
};

TEST_F(WindowLongRun, StopWhileTheEarlierPackageIsDeletedAsksWhatItDoesAndKeepsTheNewPackage)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    PressAndWait(*window, "prepareButton");
    ASSERT_EQ(window->Dialog().m_runOutcome, RunOutcome::Completed);
    // An earlier package large enough that its delete is still going when Stop is pressed.
    for (int i = 0; i < 20000; ++i)
        out.WriteFile(QStringLiteral("Out/Unit0/Old/%1/t%2.jpg").arg(i / 1000).arg(i), "o");
    messages.clear();
    answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
    StopWhenTheLineShows stop(*window, QStringLiteral("Deleting the previous package"));

    PressAndWait(*window, "prepareButton");

    ASSERT_TRUE(stop.pressed);
    const QStringList texts = MessageTexts();
    ASSERT_EQ(texts.size(), 5) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts.at(2), CFerroloWindow::StopDiscardQuestion());
    EXPECT_EQ(texts.at(3), QStringLiteral("Stopped while the earlier package was deleted. The new "
                                          "package in %1 is complete; the next run into that "
                                          "folder deletes what is left of the earlier one.")
                               .arg(package));
    EXPECT_EQ(texts.at(4), LoadResourceString(IDS_PACKAGE_GENERATED) + QLatin1Char('"') + package
                               + QLatin1Char('"'));
    EXPECT_EQ(window->Dialog().m_runOutcome, RunOutcome::Completed);
    EXPECT_TRUE(out.Exists(QStringLiteral("Out/Unit3/tiles/t%1.jpg").arg(kFilesPerSite - 1)));
    EXPECT_FALSE(out.Exists(QStringLiteral("Out/Unit0/Old")));
    EXPECT_TRUE(out.Exists(QStringLiteral(".Out.ferrolo-discard")));
    ExpectReady(*window);
}

TEST_F(WindowLongRun, StopQuestionDefaultsToNoAndTheClosingMessageOpensThePackageFolder)
{
    CFerroloWindow window;  // real message boxes
    QList<QUrl> opened;
    window.SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    window.show();
    window.SetFieldTexts(source, package);
    Find<QPushButton>(window, "prepareButton")->click();
    ASSERT_TRUE(window.IsRunning());

    ModalHandler stopQuestion([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), CFerroloWindow::StopQuestion());
        EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
    });
    Find<QPushButton>(window, "closeButton")->click();
    EXPECT_TRUE(stopQuestion.Seen());
    EXPECT_FALSE(window.StopRequested());

    QStringList buttons;
    ModalHandler closing([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            buttons.append(button->text());
        EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::Ok);
        box->findChild<QPushButton*>(QStringLiteral("openFolderButton"))->click();
    });
    EXPECT_TRUE(WaitUntil([&] { return !window.IsRunning(); }));

    EXPECT_TRUE(closing.Seen());
    buttons.sort();
    // A clean run wrote no log to offer.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Open Folder")}));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(package)});
    EXPECT_TRUE(out.Exists(QStringLiteral("Out/Unit0/Vantora.xml")));
    ExpectReady(window);
}

// The picture of a running window in the README is made this way.
TEST_F(WindowLongRun, SavesAPictureDuringARunAndThenStopsIt)
{
    const QByteArray before = TreeDigest(source);
    const QString file = out.Path(QStringLiteral("running.png"));

    EXPECT_EQ(RunMainWindow({QStringLiteral("--screenshot-running"), file, source, package}), 0);

    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    // Stopped in time, or ended before the picture was taken: nothing half made is left.
    EXPECT_EQ(out.Exists(QStringLiteral("Out")),
              out.Exists(QStringLiteral("Out/Unit3/tiles/t%1.jpg").arg(kFilesPerSite - 1)));
    EXPECT_EQ(TreeDigest(source), before);
}

// While "Stop packing?" is open the run waits at its next check: it can neither finish nor
// bring up its closing message under the question. No lets it go on to a whole package.
TEST_F(WindowLongRun, StopPausesTheRunWhileItAsksAndNoGoesOn)
{
    CFerroloWindow window;  // real message boxes
    window.SetUrlOpener([](const QUrl&) { return true; });
    window.show();
    window.SetFieldTexts(source, package);
    const QLabel* line = Find<QLabel>(window, "progressText");
    Find<QPushButton>(window, "prepareButton")->click();
    ASSERT_TRUE(WaitUntil([&] { return line->text().startsWith(QLatin1String("Copying")); }))
        << line->text().toStdString();

    const auto filesMade = [&] {
        int files = 0;
        for (QDirIterator it(package, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
             it.next())
            ++files;
        return files;
    };
    bool paused = false;
    bool stillRunning = false;
    int madeWhilePaused = -1;
    bool questionOnTop = false;
    ModalHandler stopQuestion([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->text(), CFerroloWindow::StopQuestion());
        paused = WaitUntil([&] { return window.IsRunPaused(); });
        // The run is paused once its first thread waits; each copy worker ends the file it is
        // at before it waits too.
        int before = filesMade();
        QElapsedTimer unchanged;
        unchanged.start();
        WaitUntil([&] {
            const int now = filesMade();
            if (now != before) {
                before = now;
                unchanged.restart();
            }
            return unchanged.elapsed() >= 300;
        }, 10000);
        // The window keeps answering meanwhile; the run stays where it is.
        WaitUntil([&] { return !window.IsRunning(); }, 1000);
        stillRunning = window.IsRunning();
        madeWhilePaused = filesMade() - before;
        questionOnTop = QApplication::activeModalWidget() == box;
        box->button(QMessageBox::No)->click();
    });
    Find<QPushButton>(window, "closeButton")->click();
    ASSERT_TRUE(stopQuestion.Seen());
    EXPECT_TRUE(paused);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(madeWhilePaused, 0);
    EXPECT_TRUE(questionOnTop);
    EXPECT_FALSE(window.IsRunPaused());

    QString closingText;
    ModalHandler closing([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        closingText = WithoutWrapMarks(box->text());
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(WaitUntil([&] { return !window.IsRunning(); }));
    EXPECT_TRUE(closing.Seen());
    EXPECT_EQ(closingText, LoadResourceString(IDS_PACKAGE_GENERATED) + QLatin1Char('"') + package
                               + QLatin1Char('"'));
    EXPECT_EQ(window.Dialog().m_runOutcome, RunOutcome::Completed);
    EXPECT_TRUE(out.Exists(QStringLiteral("Out/Unit3/tiles/t%1.jpg").arg(kFilesPerSite - 1)));
}

// A Global run reads every byte again for its archive: the bar gives the archive nearly all
// of its length, so it neither falls nor leaps to the middle when archiving starts, and the
// line counts bytes in the command line's units.
TEST_F(WindowLongRun, GlobalBarNeverFallsAndStartsTheArchiveNearItsBeginning)
{
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(source, package);
    const QLabel* line = Find<QLabel>(*window, "progressText");
    const QProgressBar* bar = Find<QProgressBar>(*window, "progressBar");

    QList<int> fills;
    QStringList texts;
    int firstArchiveFill = -1;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!window->IsRunning() || !bar->isVisible())
            return;
        fills.append(bar->value());
        texts.append(line->text());
        if (firstArchiveFill < 0 && line->text().startsWith(QLatin1String("Writing the archive")))
            firstArchiveFill = bar->value();
    });
    sampler.start();

    PressAndWait(*window, "prepareGlobalButton");

    ASSERT_TRUE(out.Exists(QStringLiteral("Out/Archive/Plant.zpk")));
    ASSERT_FALSE(fills.isEmpty());
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    ASSERT_GE(firstArchiveFill, 0) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_LT(firstArchiveFill, bar->maximum() / 2);
    for (const QString& text : texts) {
        if (text.contains(QLatin1String("Writing the archive \u2014"))) {
            EXPECT_TRUE(text.contains(QLatin1String("iB"))) << text.toStdString();
        }
    }
}
