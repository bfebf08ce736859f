// The start of the dialog, the two Browse commands and the folders remembered from the last
// successful run, with the choice of a checksum list made for that run.
#include "pack/FerroloDlg.h"

#include "platform/PathRules.h"
#include "platform/SettingsStore.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

namespace {

// The stored value of `key` that was enumerated last and still exists, or `current` when
// none does. No stored value at all gives an empty folder.
QString RestoreFolder(const QString& key, const QString& current)
{
    QStringList values;
    ReadRegistryValues(key, values);
    if (values.isEmpty())
        return QString();
    for (int i = values.size() - 1; i >= 0; --i) {
        if (PathExists(values.at(i)))
            return values.at(i);
    }
    return current;
}

// How many folders a field's list of recent folders keeps.
constexpr int kRecentFolderCount = 10;

// The recent folders stored under `key`, newest first.
QStringList RecentFolders(const QString& key)
{
    QStringList folders;
    ReadRegistryValues(key, folders);
    folders.removeAll(QString());
    return folders;
}

// Puts `folder` at the head of the recent folders under `key`, once, keeping the newest ten.
void RememberRecentFolder(const QString& key, const QString& folder)
{
    if (folder.isEmpty())
        return;
    QStringList folders = RecentFolders(key);
    folders.removeAll(folder);
    folders.prepend(folder);
    folders = folders.mid(0, kRecentFolderCount);
    // Two digits, so that the store's order of names is the list's order.
    for (int i = 0; i < folders.size(); ++i)
        WriteRegistryValue(key, QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                           folders.at(i));
}

// True when `key` already holds `folder`, compared character by character.
bool IsRemembered(const QString& key, const QString& folder)
{
    QStringList values;
    ReadRegistryValues(key, values);
    return values.contains(folder, Qt::CaseSensitive);
}

} // namespace

void CFerroloDlg::OnInitDialog()
{
    m_bGlobal = false;
    LoadSettings();
    m_progress.ShowWindow(false);
    UpdateData(false);
}

void CFerroloDlg::OnBrowseSource()
{
    const QString folder = m_host.BrowseForFolder(LoadResourceString(IDS_BROWSE_SOURCE_TITLE),
                                                  m_strSourceFolder, false);
    if (folder.isEmpty())
        return;
    m_strSourceFolder = folder;
    UpdateData(false);
}

void CFerroloDlg::OnBrowsePackage()
{
    const QString folder = m_host.BrowseForFolder(LoadResourceString(IDS_BROWSE_PACKAGE_TITLE),
                                                  m_strPackageFolder, true);
    if (folder.isEmpty())
        return;
    m_strPackageFolder = folder;
    UpdateData(false);
}

void CFerroloDlg::LoadSettings()
{
    m_strSourceFolder = RestoreFolder(kSourceSettingsKey, m_strSourceFolder);
    m_strPackageFolder = RestoreFolder(kPackageSettingsKey, m_strPackageFolder);
    m_bWriteChecksums =
        ReadRegistryValue(kOptionsSettingsKey, kChecksumsValueName) == QLatin1String("1");
}

void CFerroloDlg::SaveSettings()
{
    if (!IsRemembered(kSourceSettingsKey, m_strSourceFolder))
        WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, m_strSourceFolder);

    // Of a Global run the location the user chose is remembered, not the package folder
    // formed in it.
    const QString packageField = m_bGlobal ? m_strPackageLocation : m_strPackageFolder;
    if (!IsRemembered(kPackageSettingsKey, packageField))
        WriteRegistryValue(kPackageSettingsKey, kSettingsValueName, packageField);
    WriteRegistryValue(kOptionsSettingsKey, kChecksumsValueName,
                       m_bWriteChecksums ? QStringLiteral("1") : QStringLiteral("0"));
    RememberRecentFolder(kRecentSourcesSettingsKey, m_strSourceFolder);
    RememberRecentFolder(kRecentPackagesSettingsKey, packageField);
}

QStringList CFerroloDlg::RecentSourceFolders() const
{
    return RecentFolders(kRecentSourcesSettingsKey);
}

QStringList CFerroloDlg::RecentPackageFolders() const
{
    return RecentFolders(kRecentPackagesSettingsKey);
}
