// A dialog host for tests: field texts set by the test, every message recorded, questions
// answered from a script, the progress bar's calls recorded.
#pragma once

#include "platform/DialogHost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct RecordedMessage {
    QString text;
    QString caption;
    MessageIcon icon;
    MessageButtons buttons;
    // Closing messages only: what they offer to open.
    bool closing = false;
    QString folderToOpen;
    QString logToOpen;
};

class ScriptedHost : public IDialogHost {
public:
    QString SourceFieldText() const override { return sourceField; }
    QString PackageFieldText() const override { return packageField; }
    void SetFieldTexts(const QString& source, const QString& package) override;

    // Answers Yes/No questions from `answers` in order; Yes when the script runs out.
    MessageAnswer ShowMessage(const QString& text, const QString& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    // Recorded among the messages, with what it offers to open.
    void ShowClosingMessage(const QString& text, const QString& caption, MessageIcon icon,
                            const QString& folderToOpen, const QString& logToOpen) override;

    void ShowProgress(bool visible) override;
    void SetProgressRange(int lower, int upper) override;
    int ProgressPosition() const override { return position; }
    void SetProgressPosition(int newPosition) override;
    // Recorded in `works`; a stop is asked for once `stopAfterReports` reports came (never
    // when negative), or once `stopNow` is set. Asked from the run's working threads too.
    void ReportWork(const WorkProgress& work) override;
    bool StopRequested() const override;

    // Returns the next entry of `browseResults` (empty when the script runs out).
    QString BrowseForFolder(const QString& title, const QString& initialFolder,
                            bool newStyle) override;

    // The texts of all messages shown, in order.
    QStringList MessageTexts() const;

    QString sourceField;
    QString packageField;
    QList<MessageAnswer> answers;
    QList<RecordedMessage> messages;
    // Runs while each message (question or closing message too) is shown, if set.
    std::function<void(const RecordedMessage&)> onMessage;

    bool progressVisible = false;
    QList<bool> visibilityChanges;
    int rangeLower = 0;
    int rangeUpper = 0;
    int position = 0;
    QList<int> positions;  // every position set, in order
    QList<WorkProgress> works;
    int stopAfterReports = -1;
    std::atomic<bool> stopNow{false};
    // Runs at each report of work, after it is recorded, if set.
    std::function<void(const WorkProgress&)> onReport;

    QStringList browseResults;
    QStringList browseTitles;
    QStringList browseInitialFolders;

private:
    // The number of reports, for StopRequested on the working threads.
    std::atomic<int> m_reportCount{0};
};
