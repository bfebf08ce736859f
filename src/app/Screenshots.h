// The pictures the desktop program saves instead of waiting for its user: the window as it
// starts, during a run, after one, and the Check report. The README's pictures are made so.
#pragma once

#include <QString>

class CFerroloWindow;

// Which picture: the window as it starts; during the copy of a run (once the time estimate
// shows, or after a few seconds), after which the run is stopped and its package deleted; the
// window with the result of a run; the report of its Check; the window after a run stopped
// during its copy; the window beside the first message of a run (a refusal), with the field
// at fault focused.
enum class ScreenshotMoment { Start, Running, AfterRun, CheckReport, Stopped, Refusal };

// Saves `window` as it is now as a PNG to `file`, showing it first. Returns 0 when saved, 1
// when not (said on standard error).
int SaveStartScreenshot(CFerroloWindow& window, const QString& file);

// Fills the fields of `window` with the two folders and runs "Prepare for Vantora" on them (or
// for CheckReport its Check), every message told on standard error and every question
// answered No, and saves the picture of `moment` as a PNG to `file` (Start: as
// SaveStartScreenshot). Returns 0 when saved, 1 when not or when the run ended before its
// picture was taken.
int SaveRunScreenshot(CFerroloWindow& window, ScreenshotMoment moment, const QString& file,
                      const QString& sourceFolder, const QString& packageFolder);
