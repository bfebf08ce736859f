// The dialog host of the command-line program: message boxes become lines on standard error,
// questions are asked on the terminal (or answered by --yes), and when standard error is a
// terminal one line that rewrites itself shows the bar and the long phases' progress.
#pragma once

#include "cli/ProgressLine.h"
#include "platform/DialogHost.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

struct ConsoleOptions {
    bool answerYes = false;          // --yes: every question is answered Yes, but see force
    bool force = false;              // --force: with --yes, also empty a folder of foreign sites
    bool interactive = false;        // questions may be asked on the terminal
    bool drawProgress = false;       // standard error is a terminal
    bool quiet = false;              // --quiet: of the messages only errors, and only the
                                     // questions that are asked on the terminal
    bool global = false;             // --global: the archive takes most of the bar
};

class ConsoleHost : public IDialogHost {
public:
    ConsoleHost(const QString& sourceFolder, const QString& packageLocation,
                const ConsoleOptions& options, QTextStream& input, QTextStream& errors);

    QString SourceFieldText() const override { return m_source; }
    QString PackageFieldText() const override { return m_package; }
    void SetFieldTexts(const QString& source, const QString& package) override;

    MessageAnswer ShowMessage(const QString& text, const QString& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    // With --yes but without --force the answer is No, and a line says why and how to go on.
    MessageAnswer AskToEmptyForeignSites(const QString& text, const QString& folder) override;

    void ShowProgress(bool visible) override;
    void SetProgressRange(int lower, int upper) override;
    int ProgressPosition() const override { return m_position; }
    void SetProgressPosition(int position) override;
    void ReportWork(const WorkProgress& work) override;

    // True once SIGINT or SIGTERM arrived (cli/StopSignals).
    bool StopRequested() const override;

    // Why the run did not simply succeed, in the words it was told: the last error or warning
    // message shown, or a question answered No with the line saying what was not done. Empty
    // when nothing of the kind was shown.
    QString Reason() const { return m_reason; }

    // There is no folder picker on the console: always cancelled.
    QString BrowseForFolder(const QString& title, const QString& initialFolder,
                            bool newStyle) override;

private:
    // Draws the progress line anew when it shows something new; `urgent` skips the limit
    // on how often it is drawn.
    void DrawProgress(bool urgent);
    // Wipes the progress line so that a message starts at the left margin.
    void EraseProgressLine();
    // Asks the question `text`, or answers it as the options say.
    MessageAnswer Ask(const QString& text, const QString& caption);
    // After the question `text` was answered No: says what was therefore not done (and `why`
    // after it on the line), and keeps the question and that line as the reason.
    void TellNotDone(const QString& text, const QString& why = QString());

    QString m_source;
    QString m_package;
    ConsoleOptions m_options;
    QTextStream& m_input;
    QTextStream& m_errors;
    bool m_progressVisible = false;
    int m_lower = 0;
    int m_upper = 0;
    int m_position = 0;
    ProgressLine m_line;
    QElapsedTimer m_clock;
    QString m_reason;
    QString m_drawnText;      // the text on the terminal now; empty when no line is there
    qint64 m_drawnAtMs = -1;  // when it was drawn
};
