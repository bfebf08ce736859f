/*
 * Words the warning for a changed file and keeps the one process-wide read hook.
 */
#include "support/ChangingFiles.h"

namespace {

ContentReadHook& Hook()
{
    static ContentReadHook hook;
    return hook;
}

} // namespace

QString ChangedWhileCopiedWarning(const QString& path)
{
    return QStringLiteral("Warning: ") + path + QStringLiteral(" changed while it was copied");
}

void SetContentReadHook(ContentReadHook hook)
{
    Hook() = std::move(hook);
}

void ReportContentRead(const QByteArray& name)
{
    // Calling an empty std::function would throw.
    if (Hook())
        Hook()(name);
}
