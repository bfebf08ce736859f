/*
 * Finds the first program missing from the PATH and tells from CI whether a missing one is a
 * failure.
 */
#include "common/RequiredTools.h"

#include <QStandardPaths>
#include <QtGlobal>

std::string MissingTool(const QStringList& tools)
{
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool.toStdString();
    }
    return std::string();
}

bool ToolsRequired()
{
    return qgetenv("CI") == "true";
}
