#include "platform/SystemServices.h"
#include "platform/SystemServicesCalls.h"

#include <QDir>

#include <csignal>
#include <sys/statvfs.h>

QString LocalStateFolder()
{
    // Qt names no such location before 6.7; the rule is the XDG base directory one.
    // A relative value is ignored, as the XDG rule says.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (configured.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(configured);
    const QString home = qEnvironmentVariable("HOME");
    return home.startsWith(QLatin1Char('/'))
               ? QDir::cleanPath(home + QStringLiteral("/.local/state"))
               : QString();
}

void IgnoreFileSizeLimitSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace system_services {

bool QuerySpace(const NativePath& folder, quint64& available, quint64& used)
{
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0)
        return false;
    available = quint64(space.f_bavail) * space.f_frsize;
    used = quint64(space.f_blocks - space.f_bfree) * space.f_frsize;
    return true;
}

} // namespace system_services
