/*
 * Points the XDG data, config and state variables at one temporary folder, through a GoogleTest
 * environment registered during static initialization, so tests stay out of the user's own
 * folders.
 */
#include "PackFixture.h"

#include <QFile>

void IsolatedUserFolders::SetUp()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("state"))));
}

namespace {
const ::testing::Environment* const kIsolation =
    ::testing::AddGlobalTestEnvironment(new IsolatedUserFolders);
}
