// The two Browse commands and the folders remembered from the last successful run.
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "platform/SettingsStore.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

namespace {

// Length of the separator and "Package" that the Global data exchange appends.
constexpr int kGlobalSuffixLength = 8;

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

// True when `key` already holds `folder`, compared character by character.
bool IsRemembered(const QString& key, const QString& folder)
{
    QStringList values;
    ReadRegistryValues(key, values);
    return values.contains(folder, Qt::CaseSensitive);
}

// The package location the user chose, from the package folder of a Global run. Normally the
// archive step has left <location>/Package, and the last 8 characters go. When that step
// failed, the folder is still <location>/Package/<source name>, and cutting 8 characters
// would remember a folder the user never chose; `location` (the field the run was started
// with) is taken whenever the folder is one of the two forms derived from it.
QString GlobalPackageLocation(const QString& packageFolder, const QString& sourceFolder,
                              const QString& location)
{
    int i = LastSeparatorIndex(sourceFolder);
    if (i < 0)
        i = sourceFolder.lastIndexOf(QLatin1Char('/'));
    const QString tail = (i > 0 && i < sourceFolder.length()) ? sourceFolder.mid(i) : QString();
    const QString derived = location + PathSeparator() + QStringLiteral("Package");
    if (packageFolder == derived || packageFolder == derived + tail)
        return location;
    return packageFolder.left(qMax(0, packageFolder.length() - kGlobalSuffixLength));
}

} // namespace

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
}

void CFerroloDlg::SaveSettings()
{
    if (!IsRemembered(kSourceSettingsKey, m_strSourceFolder))
        WriteRegistryValue(kSourceSettingsKey, kSettingsValueName, m_strSourceFolder);

    if (IsRemembered(kPackageSettingsKey, m_strPackageFolder))
        return;
    if (m_bGlobal)
        m_strPackageFolder = GlobalPackageLocation(m_strPackageFolder, m_strSourceFolder,
                                                   m_host.PackageFieldText());
    WriteRegistryValue(kPackageSettingsKey, kSettingsValueName, m_strPackageFolder);
}
