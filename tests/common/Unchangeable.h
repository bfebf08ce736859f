// A file or folder that cannot be changed while a test runs.
#pragma once

#include <QFile>
#include <QString>

// Makes a file or folder unchangeable while it lives, also for a superuser where the file
// system allows it (the immutable flag), otherwise by taking the write permissions away.
// Active() tells whether writing really fails now; tests skip when it does not.
class ScopedUnchangeable {
public:
    explicit ScopedUnchangeable(const QString& path);
    ~ScopedUnchangeable();
    ScopedUnchangeable(const ScopedUnchangeable&) = delete;
    ScopedUnchangeable& operator=(const ScopedUnchangeable&) = delete;

    bool Active() const { return m_active; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_permissionsChanged = false;
    QFile::Permissions m_oldPermissions;
    bool m_active = false;
};

#define SKIP_UNLESS_ACTIVE(guard) \
    if (!(guard).Active())        \
    GTEST_SKIP() << "cannot make a path unchangeable here"
