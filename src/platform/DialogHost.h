// The dialog host: everything the run context needs from a user interface. The Qt window,
// the console program and the tests' scripted host implement it; the core never reaches a
// widget.
#pragma once

#include <QString>

enum class MessageIcon { Information, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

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

    // The progress bar. Setting a position also lets a window repaint.
    virtual void ShowProgress(bool visible) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual int ProgressPosition() const = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Called often during long work (per file copied or archived) so that a window can
    // repaint; it must not let the user start anything. Hosts without a window do nothing.
    virtual void KeepPainting() {}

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
