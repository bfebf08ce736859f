#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/Messages.h"

CFerroloDlg::CFerroloDlg(IDialogHost& host) : m_progress(host), m_host(host) {}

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
    if (!m_bGlobal)
        return;

    // The Global package folder is <location>/Package/<source folder name>. A source without
    // a separator after its first character gives no name part.
    int i = LastSeparatorIndex(m_strSourceFolder);
    if (i < 0)
        i = m_strSourceFolder.lastIndexOf(QLatin1Char('/'));
    const QString tail = (i > 0 && i < m_strSourceFolder.length()) ? m_strSourceFolder.mid(i)
                                                                   : QString();
    m_strPackageFolder = m_strPackageFolder + PathSeparator() + QStringLiteral("Package") + tail;
}

void CFerroloDlg::OnInitDialog()
{
    m_bGlobal = false;
    LoadSettings();
    m_progress.ShowWindow(false);
    UpdateData(false);
}

MessageAnswer CFerroloDlg::MessageBox(const QString& text, const QString& caption,
                                      MessageIcon icon, MessageButtons buttons)
{
    return m_host.ShowMessage(text, caption, icon, buttons);
}

void CFerroloDlg::ShowError(const QString& text)
{
    MessageBox(text, kCaptionError, MessageIcon::Error);
}
