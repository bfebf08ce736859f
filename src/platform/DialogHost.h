// The dialog host: everything the run context needs from a user interface. The Qt window,
// the console program and the tests' scripted host implement it; the core never reaches a
// widget.
#pragma once

#include <QString>
#include <QtGlobal>

enum class MessageIcon { Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The long phases of a run, and the check of a package, reported with their amounts while
// they work. Discarding: the earlier package kept aside is deleted, the new one complete.
enum class WorkPhase {
    Measuring,
    Emptying,
    Copying,
    Gathering,
    Archiving,
    Deleting,
    Verifying,
    Hashing,
    Discarding
};

// How far a long phase has come. Amounts are bytes where `inBytes`, else entries (files and
// folders); `total` is 0 while unknown. `subject` names what is worked on (a site folder, the
// archive), or is empty.
struct WorkProgress {
    WorkPhase phase = WorkPhase::Copying;
    QString subject;
    quint64 done = 0;
    quint64 total = 0;
    bool inBytes = true;
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    // Field texts: the source folder and the package location as the user typed them.
    virtual QString SourceFieldText() const = 0;
    virtual QString PackageFieldText() const = 0;
    virtual void SetFieldTexts(const QString& source, const QString& package) = 0;

    // A modal message box; returns the button pressed (Ok for an Ok box).
    virtual MessageAnswer ShowMessage(const QString& text, const QString& caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // The question asked after the two emptying questions when `folder` holds Vantora sites
    // but is no earlier package of the source: it may be a source given by mistake (swapped
    // arguments), or a received package. A Yes empties it. Asked like any other question (No
    // by default) unless the host answers questions unattended; such a host refuses it (No)
    // unless told to force it.
    virtual MessageAnswer AskToEmptyForeignSites(const QString& text, const QString& folder)
    {
        Q_UNUSED(folder);
        return ShowMessage(text, QStringLiteral("Warning"), MessageIcon::Warning,
                           MessageButtons::YesNo);
    }

    // The closing message of a run, shown once all its work has ended. `folderToOpen` is what
    // the run made (the package folder, or the folder that holds the archive) and
    // `logToOpen` the pack log it wrote; either may be empty. A window may offer to open
    // them; hosts without one show an Ok message box.
    virtual void ShowClosingMessage(const QString& text, const QString& caption,
                                    MessageIcon icon, const QString& folderToOpen,
                                    const QString& logToOpen)
    {
        Q_UNUSED(folderToOpen);
        Q_UNUSED(logToOpen);
        ShowMessage(text, caption, icon, MessageButtons::Ok);
    }

    // The progress bar, moved at the step boundaries of a run.
    virtual void ShowProgress(bool visible) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual int ProgressPosition() const = 0;
    virtual void SetProgressPosition(int position) = 0;

    // Progress inside a long phase, called often (per file and per large block) from the
    // thread that runs the command. Hosts without a progress display do nothing.
    virtual void ReportWork(const WorkProgress& work) { Q_UNUSED(work); }

    // True once the user asked the run to stop (Stop, Ctrl-C, SIGTERM). Long work checks it
    // between files and blocks and ends with the stopped outcome; it may be called from the
    // thread that runs the command at any time. Hosts answer it without blocking, except
    // that a window holds the run here while it asks the user whether to stop.
    virtual bool StopRequested() const { return false; }

    // The folder picker; returns the chosen folder, or empty when cancelled.
    virtual QString BrowseForFolder(const QString& title, const QString& initialFolder,
                                    bool newStyle) = 0;
};

// The progress bar as the run context sees it: a range and a position that can be read and set.
class CProgressCtrl {
public:
    explicit CProgressCtrl(IDialogHost& host) : m_host(host) {}
    void ShowWindow(bool visible) { m_host.ShowProgress(visible); }
    void SetRange32(int lower, int upper) { m_host.SetProgressRange(lower, upper); }
    int GetPos() const { return m_host.ProgressPosition(); }
    void SetPos(int position) { m_host.SetProgressPosition(position); }

private:
    IDialogHost& m_host;
};
