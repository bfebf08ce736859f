// The store of the two remembered folders: registry keys under
// HKEY_LOCAL_MACHINE\Software\Brenlow\Vantora on Windows, an INI file in the user's
// configuration folder ($XDG_CONFIG_HOME) elsewhere.
#pragma once

#include <QString>
#include <QStringList>

inline const QString kSourceSettingsKey = QStringLiteral("Src Vantora Data");
inline const QString kPackageSettingsKey = QStringLiteral("Pkg Vantora Data");
inline const QString kSettingsValueName = QStringLiteral("file_name");
// The most recent folders of each field, newest first, as values "01" to "10".
inline const QString kRecentSourcesSettingsKey = QStringLiteral("Ferrolo Recent Sources");
inline const QString kRecentPackagesSettingsKey = QStringLiteral("Ferrolo Recent Packages");
// Beside the folders: whether an ordinary run writes a checksum list ("1" or "0").
inline const QString kOptionsSettingsKey = QStringLiteral("Ferrolo Options");
inline const QString kChecksumsValueName = QStringLiteral("write_checksums");

// The data of every value of `key`, in enumeration order; empty when the key is missing or
// cannot be read.
void ReadRegistryValues(const QString& key, QStringList& values);

// The data of value `name` of `key`; empty when it is missing or cannot be read.
QString ReadRegistryValue(const QString& key, const QString& name);

// Sets value `name` of `key` (created when missing). False when nothing could be written.
bool WriteRegistryValue(const QString& key, const QString& name, const QString& data);
