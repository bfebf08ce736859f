#include "app/Screenshots.h"

#include "app/EventLoopWait.h"
#include "app/FerroloWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cstdio>

namespace {

// How long the running screenshot waits for the copy to begin, and then for the time
// estimate that follows a few seconds of steady work.
constexpr int kCopyWaitMs = 60000;
constexpr int kEstimateWaitMs = 6000;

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
    QCoreApplication::processEvents();
    return SavePicture(window.grab(), run.file) ? 0 : 1;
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

int SaveRunningScreenshot(CFerroloWindow& window, const RunPicture& run)
{
    PrepareScreenshotRun(window, run);
    // A copy that would end before the picture is held at its last stretch until the picture
    // is taken and the stop asked for, so that the run always ends stopped.
    QSemaphore pictureTaken;
    std::atomic<bool> held{false};
    std::atomic<bool> taken{false};
    window.SetWorkObserver([&](const WorkProgress& work) {
        if (work.phase != WorkPhase::Copying || work.done * 5 < work.total * 4 || taken)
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
    if (held) {
        // The line shows the report the copy is held at.
        QCoreApplication::processEvents();
        picture = window.grab();
    }
    const bool saved = SavePicture(picture, run.file);

    window.StopRun();
    taken = true;
    pictureTaken.release();
    WaitUntil([&] { return !window.IsRunning(); }, INT_MAX);
    window.SetWorkObserver(nullptr);
    return saved ? 0 : 1;
}

} // namespace

int SaveStartScreenshot(CFerroloWindow& window, const QString& file)
{
    window.show();
    QCoreApplication::processEvents();
    return SavePicture(window.grab(), file) ? 0 : 1;
}

int SaveRunScreenshot(CFerroloWindow& window, ScreenshotMoment moment, const QString& file,
                      const QString& sourceFolder, const QString& packageFolder)
{
    const RunPicture run{file, sourceFolder, packageFolder};
    switch (moment) {
    case ScreenshotMoment::Start:
        break;
    case ScreenshotMoment::Running:
        return SaveRunningScreenshot(window, run);
    case ScreenshotMoment::AfterRun:
        return SaveAfterRunScreenshot(window, run);
    case ScreenshotMoment::CheckReport:
        return SaveCheckScreenshot(window, run);
    }
    return SaveStartScreenshot(window, file);
}
