/*
 * Carries the folder texts between the host's fields and the run context, and passes messages,
 * stop requests and progress on to the host. From HoldMessages until ShowHeldMessages, plain
 * notices and closing messages queue in m_heldMessages, while questions still reach the user at
 * once. ShowNow then replays the queue in order.
 */
#include "pack/FerroloDlg.h"

#include "global/GlobalPackage.h"
#include "platform/PathRules.h"
#include "support/ContentDigests.h"
#include "support/CopiedFiles.h"
#include "support/Messages.h"
#include "support/PackageNames.h"

namespace {

const QString kPackageFolderName = QString::fromLatin1(kGlobalPackageFolderName);

} // namespace

QString GlobalPackageFolderOf(const QString& location, const QString& sourceFolder)
{
    return location + PathSeparator() + kPackageFolderName + SourceNameTail(sourceFolder);
}

// The stop token keeps a reference to the host, so the host must outlive this object.
CFerroloDlg::CFerroloDlg(IDialogHost& host)
    : m_progress(host), m_stop([&host] { return host.StopRequested(); }), m_host(host)
{
}

// Defined here because the unique_ptr members need the complete types that the header only
// declares.
CFerroloDlg::~CFerroloDlg() = default;

bool CFerroloDlg::UpdateData(bool saveAndValidate)
{
    DoDataExchange(saveAndValidate);
    return true;
}

void CFerroloDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_strSourceFolder = m_host.SourceFieldText();
        m_strPackageFolder = m_host.PackageFieldText();
    } else {
        m_host.SetFieldTexts(m_strSourceFolder, m_strPackageFolder);
    }
    // Runs in both directions, so in Global mode m_strPackageFolder must hold the bare location
    // when the fields are being set: a folder already formed would get a second Package part.
    if (!m_bGlobal)
        return;

    m_strPackageLocation = m_strPackageFolder;
    m_strPackageFolder = GlobalPackageFolderOf(m_strPackageLocation, m_strSourceFolder);
}

MessageAnswer CFerroloDlg::MessageBox(const QString& text, const QString& caption,
                                      MessageIcon icon, MessageButtons buttons)
{
    // Only Ok boxes can wait, since their answer is known beforehand.
    if (m_bHoldMessages && buttons == MessageButtons::Ok) {
        m_heldMessages.push_back({text, caption, icon, false, QString(), QString()});
        return MessageAnswer::Ok;
    }
    return m_host.ShowMessage(text, caption, icon, buttons);
}

void CFerroloDlg::ShowClosingMessage(const QString& text, const QString& caption,
                                     MessageIcon icon)
{
    // A Global run leaves only the archive: its folder is the one worth opening.
    QString folder = m_strPackageFolder;
    if (m_bGlobal)
        folder = m_strResultPath.isEmpty() ? QString() : ParentFolder(m_strResultPath);
    // The paths are copied now, so later changes to the members do not alter a held message.
    const HeldMessage message{text, caption, icon, true, folder, m_strPackLogPath};
    if (m_bHoldMessages)
        m_heldMessages.push_back(message);
    else
        ShowNow(message);
}

void CFerroloDlg::HoldMessages()
{
    m_bHoldMessages = true;
}

void CFerroloDlg::ShowHeldMessages()
{
    // Cleared before the loop, and the queue swapped out, so a message raised during the replay
    // appears directly and leaves the list being walked untouched.
    m_bHoldMessages = false;
    std::vector<HeldMessage> held;
    held.swap(m_heldMessages);
    for (const HeldMessage& message : held)
        ShowNow(message);
}

void CFerroloDlg::ShowNow(const HeldMessage& message)
{
    if (message.closing)
        m_host.ShowClosingMessage(message.text, message.caption, message.icon,
                                  message.folderToOpen, message.logToOpen);
    else
        m_host.ShowMessage(message.text, message.caption, message.icon, MessageButtons::Ok);
}

void CFerroloDlg::ShowError(const QString& text)
{
    MessageBox(text, kCaptionError, MessageIcon::Error);
}

bool CFerroloDlg::StopRequested() const
{
    return m_stop.Requested();
}

void CFerroloDlg::ReportWork(const WorkProgress& work)
{
    m_host.ReportWork(work);
}
