// The rows under the bar that show what the last completed run made: what and how much of it
// and its pack log, with buttons that open them; when no program here opens one, its path to
// copy.
#pragma once

#include "app/RunResult.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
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

    // Shows what a completed run made; hides the panel when `result` is empty.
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

    QLabel* m_resultText = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QPushButton* m_openLogButton = nullptr;
    QWidget* m_unopenedRow = nullptr;
    QLineEdit* m_unopenedPath = nullptr;
    QPushButton* m_copyPathButton = nullptr;
    QString m_resultFolder;
    QString m_resultLog;
    UrlOpener m_urlOpener;
};
