// Compiled into every test program: the markup store, the remembered folders and the record
// of package folders point into a temporary folder for the whole program, so that no test
// reads or changes the user's own, whatever fixture it uses.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class IsolatedUserFolders : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("state"))));
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

const ::testing::Environment* const kIsolation =
    ::testing::AddGlobalTestEnvironment(new IsolatedUserFolders);

} // namespace
