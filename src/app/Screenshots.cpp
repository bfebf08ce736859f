#include "app/Screenshots.h"

#include "app/EventLoopWait.h"
#include "app/FerroloWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QLabel>
#include <QPixmap>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

// How long the running screenshot waits for the copy to begin, and then for the time
// estimate that follows a few seconds of steady work.
constexpr int kCopyWaitMs = 60000;
constexpr int kEstimateWaitMs = 6000;
// How long a picture waits for the window to be shown, and then for its frame to be drawn.
constexpr int kFrameWaitMs = 2000;
constexpr int kFrameSettleMs = 150;

// What a screenshot of a run takes: the picture's file and the two folders.
struct RunPicture {
    QString file;
    QString sourceFolder;
    QString packageFolder;
};

// The window that a screenshot of a run shows: its folders filled, every message told on
// standard error and every question answered No.
void PrepareScreenshotRun(CFerroloWindow& window, const RunPicture& run)
{
    window.SetMessageResponder(
        [](const QString& text, const QString&, MessageIcon, MessageButtons buttons) {
            std::fprintf(stderr, "vantora-ferrolo: %s\n", qPrintable(text));
            return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
        });
    // A picture is no run of the user's: the folders remembered for the next start stay.
    window.Dialog().m_bRememberFolders = false;
    window.SetFieldTexts(run.sourceFolder, run.packageFolder);
    window.show();
}

// The window as the screen shows it, with its title bar where a window manager draws one.
QPixmap FramedPicture(QWidget& window)
{
    // A window manager frames a new window a moment after it is shown.
    WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
              kFrameWaitMs);
    QElapsedTimer settle;
    settle.start();
    WaitUntil([&] { return settle.elapsed() >= kFrameSettleMs; }, kFrameWaitMs);
    const QRect frame = window.frameGeometry();
    QScreen* screen = window.screen();
    if (frame == window.geometry() || !screen)
        return window.grab();
    // A platform without a picture of its screen (Qt 5's offscreen one) gives the window alone.
    const QPixmap framed = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    return framed.isNull() ? window.grab() : framed;
}

// `left` and `right` side by side, their tops level, on the window's background.
QPixmap SideBySide(const QPixmap& left, const QPixmap& right, const QColor& background)
{
    constexpr int kGap = 12;
    QPixmap both(left.width() + kGap + right.width(), qMax(left.height(), right.height()));
    both.fill(background);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + kGap, 0, right);
    return both;
}

bool SavePicture(const QPixmap& picture, const QString& file)
{
    const bool saved = !picture.isNull() && picture.save(file, "PNG");
    if (!saved)
        std::fprintf(stderr, "vantora-ferrolo: can not save %s\n", qPrintable(file));
    return saved;
}

int SaveAfterRunScreenshot(CFerroloWindow& window, const RunPicture& run)
{
    PrepareScreenshotRun(window, run);
    window.findChild<QPushButton*>(QStringLiteral("prepareButton"))->click();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    return SavePicture(FramedPicture(window), run.file) ? 0 : 1;
}

int SaveRefusalScreenshot(CFerroloWindow& window, const RunPicture& run)
{
    PrepareScreenshotRun(window, run);
    // The first message is shown as the user sees it; its picture goes beside the window's
    // once the run has ended and the focus is where it goes.
    QPixmap message;
    window.SetMessageResponder([&](const QString& text, const QString& caption, MessageIcon icon,
                                   MessageButtons buttons) {
        std::fprintf(stderr, "vantora-ferrolo: %s\n", qPrintable(text));
        if (message.isNull()) {
            const std::unique_ptr<QMessageBox> box =
                CFerroloWindow::CreateMessageBox(text, caption, icon, buttons, &window);
            box->show();
            QCoreApplication::processEvents();
            // Its own drawing: a window manager may not have placed it yet.
            message = box->grab();
        }
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    });
    window.findChild<QPushButton*>(QStringLiteral("prepareButton"))->click();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    if (message.isNull()) {
        std::fprintf(stderr, "vantora-ferrolo: the run showed no message\n");
        return 1;
    }
    const QPixmap picture =
        SideBySide(FramedPicture(window), message, window.palette().color(QPalette::Window));
    return SavePicture(picture, run.file) ? 0 : 1;
}

int SaveCheckScreenshot(CFerroloWindow& window, const RunPicture& run)
{
    PrepareScreenshotRun(window, run);
    // The report box is modal: its picture is taken from inside it, then it is closed.
    bool saved = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("checkReportBox"))
            return;
        look.stop();
        QCoreApplication::processEvents();
        saved = SavePicture(box->grab(), run.file);
        box->close();
    });
    look.start();
    window.findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    return saved ? 0 : 1;
}

// `afterStop`: the picture of what the window says once the stopped run has ended.
int SaveRunningScreenshot(CFerroloWindow& window, const RunPicture& run, bool afterStop)
{
    PrepareScreenshotRun(window, run);
    // A copy that would end before the picture is held at its last stretch until the picture
    // is taken and the stop asked for, so that the run always ends stopped.
    QSemaphore pictureTaken;
    std::atomic<bool> held{false};
    std::atomic<bool> taken{false};
    window.SetWorkObserver([&](const WorkProgress& work) {
        if (work.phase != WorkPhase::Copying || work.done * 10 < work.total * 9 || taken)
            return;
        held = true;
        pictureTaken.acquire();
    });
    window.findChild<QPushButton*>(QStringLiteral("prepareButton"))->click();

    // The latest look at the window while its line tells the work, in case the run ends
    // before the estimate shows.
    const QLabel* line = window.findChild<QLabel*>(QStringLiteral("progressText"));
    QPixmap picture;
    const auto look = [&](const char* words) {
        if (!window.IsRunning())
            return true;
        if (line->isVisible())
            picture = window.grab();
        return held || line->text().contains(QLatin1String(words));
    };
    WaitUntil([&] { return look("Copying"); }, kCopyWaitMs);
    WaitUntil([&] { return look(" left"); }, kEstimateWaitMs);
    // The title bar, where there is one, shows the share done.
    if (window.IsRunning())
        picture = FramedPicture(window);
    const bool copying = !picture.isNull();

    window.StopRun();
    taken = true;
    pictureTaken.release();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    window.SetWorkObserver(nullptr);
    if (afterStop)
        return copying && SavePicture(FramedPicture(window), run.file) ? 0 : 1;
    return SavePicture(picture, run.file) ? 0 : 1;
}

} // namespace

int SaveStartScreenshot(CFerroloWindow& window, const QString& file)
{
    window.show();
    return SavePicture(FramedPicture(window), file) ? 0 : 1;
}

int SaveRunScreenshot(CFerroloWindow& window, ScreenshotMoment moment, const QString& file,
                      const QString& sourceFolder, const QString& packageFolder)
{
    const RunPicture run{file, sourceFolder, packageFolder};
    switch (moment) {
    case ScreenshotMoment::Start:
        break;
    case ScreenshotMoment::Running:
        return SaveRunningScreenshot(window, run, false);
    case ScreenshotMoment::Stopped:
        return SaveRunningScreenshot(window, run, true);
    case ScreenshotMoment::Refusal:
        return SaveRefusalScreenshot(window, run);
    case ScreenshotMoment::AfterRun:
        return SaveAfterRunScreenshot(window, run);
    case ScreenshotMoment::CheckReport:
        return SaveCheckScreenshot(window, run);
    }
    return SaveStartScreenshot(window, file);
}
