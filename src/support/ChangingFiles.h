// Files that change while they are copied or archived (a log still written, a tile rewritten
// by a sync client): such a file is read once more, and one that changes on that read too is
// taken as that read found it, consistently described, with a warning.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#ifdef Q_OS_WIN
#include <filesystem>
#include <system_error>
#endif

// The pack-log line of a file taken as it was while it kept changing:
// "Warning: <path> changed while it was copied".
QString ChangedWhileCopiedWarning(const QString& path);

// Hears the name (its last component, as bytes) of every file whose content a copy or an
// archive has just read, before the file is asked whether it changed meanwhile. For tests only,
// to change a file at that very point; set it while no run works, clear it with {}.
using ContentReadHook = std::function<void(const QByteArray& name)>;
void SetContentReadHook(ContentReadHook hook);
// Calls the hook, when one is set.
void ReportContentRead(const QByteArray& name);

#ifdef Q_OS_WIN
// Copies the file `from` onto `to` with the system's copy (a file there replaced, the source's
// modification time kept), once more when the source's size or modification time moved while
// it was copied. False, with `error`, when a copy failed; `changed` tells that the source
// moved again during the second copy, which then holds what that copy found.
bool CopyWhileSteady(const std::filesystem::path& from, const std::filesystem::path& to,
                     bool& changed, std::error_code& error);
#endif
