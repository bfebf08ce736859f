/*
 * Reads and writes named texts in the groups of one QSettings store, through three free functions
 * that keep no state between calls. Each opens the store, enters the group of its key and lets the
 * store go on return.
 */
#include "platform/SettingsStore.h"

#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

// The store: the Brenlow\Vantora registry key on Windows; elsewhere
// $XDG_CONFIG_HOME/Brenlow/Vantora.ini, one group per key. Opened afresh for every call, so
// the configuration folder is looked up each time.
std::unique_ptr<QSettings> OpenStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Brenlow\\Vantora"), QSettings::NativeFormat);
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Brenlow/Vantora.ini"),
                                       QSettings::IniFormat);
#endif
}

} // namespace

void ReadRegistryValues(const QString& key, QStringList& values)
{
    // Cleared before the store is asked, so a missing key leaves an empty list, not the caller's
    // old values.
    values.clear();
    const std::unique_ptr<QSettings> store = OpenStore();
    QSettings& settings = *store;
    settings.beginGroup(key);
    for (const QString& name : settings.childKeys())
        values.append(settings.value(name).toString());
    settings.endGroup();
}

QString ReadRegistryValue(const QString& key, const QString& name)
{
    const std::unique_ptr<QSettings> store = OpenStore();
    store->beginGroup(key);
    return store->value(name).toString();
}

bool WriteRegistryValue(const QString& key, const QString& name, const QString& data)
{
    const std::unique_ptr<QSettings> store = OpenStore();
    QSettings& settings = *store;
    settings.beginGroup(key);
    settings.setValue(name, data);
    settings.endGroup();
    // setValue() may keep the change in memory alone; sync() writes it out, so that status() can
    // tell whether that worked.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
