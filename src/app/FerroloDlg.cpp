/*
 * Holds the two folders of a run and exchanges them with the host's fields. In Global mode an
 * exchange also turns the location into the package folder below it. Two free functions build that
 * path and take it apart again.
 */
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "support/Messages.h"

namespace {

const QString kPackageFolderName = QStringLiteral("Package");

} // namespace

QString GlobalPackageFolderOf(const QString& location, const QString& sourceFolder)
{
    return location + PathSeparator() + kPackageFolderName + SourceNameTail(sourceFolder);
}

QString GlobalPackageLocationOf(const QString& packageFolder, const QString& sourceFolder)
{
    const QString suffix = PathSeparator() + kPackageFolderName + SourceNameTail(sourceFolder);
    // A path with another ending, or one that is nothing but the suffix, has no location to give.
    if (!packageFolder.endsWith(suffix) || packageFolder.size() == suffix.size())
        return QString();
    return packageFolder.left(packageFolder.size() - suffix.size());
}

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

    // Comes after the exchange, so the fields are handed the folder as it was before this step.
    m_strPackageFolder = GlobalPackageFolderOf(m_strPackageFolder, m_strSourceFolder);
}

void CFerroloDlg::OnInitDialog()
{
    // Cleared first, or UpdateData below would append the package folder's name to the remembered
    // location.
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
