// The rows under the bar that show what the last run left: what a completed run made, how
// much of it, its problems' counts and the problems themselves (errors first, warnings on
// request) beside the buttons that open the folder and the pack log; or what a stop left. When
// no program here opens the folder or the log, its path to copy.
#pragma once

#include "app/RunResult.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QUrl;

class CResultPanel : public QWidget {
    Q_OBJECT

public:
    // Opens a folder or file in the desktop's own program; false when no program opens it.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // Hidden until a result is shown.
    explicit CResultPanel(QWidget* parent);

    // Opens through `opener` instead of the desktop's own programs (tests).
    void SetUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // Shows what the last run left; hides the panel when `result` is empty.
    void ShowResult(const std::optional<RunResult>& result);
    // Hides the result and the path to copy: a new run takes them away.
    void Clear();
    // Opens what a run made or its log; when nothing opens it, the path is offered to copy
    // and takes the focus.
    void Open(const QUrl& url);

    // The controls that take the focus, in tab order.
    QList<QWidget*> TabOrder() const;
    // Open Folder when it shows (the focus goes there after a run); else null.
    QWidget* ShownOpenFolderButton() const;

signals:
    // The rows shown have changed: the window fits its height to them.
    void RowsChanged();

private:
    // Gives every control its accessible name and description.
    void DescribeControls();
    // Fills the problem list from `m_problems`: the errors, and the warnings when asked for.
    void ListProblems();

    QLabel* m_resultText = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QPushButton* m_openLogButton = nullptr;
    QCheckBox* m_warningsBox = nullptr;
    QListWidget* m_problemList = nullptr;
    QList<RunProblem> m_problems;
    QWidget* m_unopenedRow = nullptr;
    QLineEdit* m_unopenedPath = nullptr;
    QPushButton* m_copyPathButton = nullptr;
    QString m_resultFolder;
    QString m_resultLog;
    UrlOpener m_urlOpener;
};
