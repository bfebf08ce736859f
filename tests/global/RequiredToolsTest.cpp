// A test that needs a program which is not installed ends at the check that says so: as a skip,
// or under CI=true, where every program the tests run is installed, as a failure.
#include "common/RequiredTools.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// CI as given while it lives, as it was afterwards.
class ScopedCi {
public:
    explicit ScopedCi(const char* value)
        : m_wasSet(qEnvironmentVariableIsSet("CI")), m_was(qgetenv("CI"))
    {
        if (value)
            qputenv("CI", value);
        else
            qunsetenv("CI");
    }
    ~ScopedCi()
    {
        if (m_wasSet)
            qputenv("CI", m_was);
        else
            qunsetenv("CI");
    }
    ScopedCi(const ScopedCi&) = delete;
    ScopedCi& operator=(const ScopedCi&) = delete;

private:
    bool m_wasSet;
    QByteArray m_was;
};

#ifdef Q_OS_WIN
constexpr const char* kPresentTool = "cmd";
#else
constexpr const char* kPresentTool = "sh";
#endif

// Runs the body of a test that needs `tool`, with what it reports caught in `results`; true
// when it went on past the check.
bool GoesOnPastTheCheck(const char* tool, ::testing::TestPartResultArray& results)
{
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    bool wentOn = false;
    [&] {
        REQUIRE_TOOLS(kPresentTool, tool);
        wentOn = true;
    }();
    return wentOn;
}

} // namespace

TEST(RequiredToolsTest, MissingToolSkipsAndEndsTheTest)
{
    const ScopedCi ci(nullptr);
    ::testing::TestPartResultArray results;
    EXPECT_FALSE(GoesOnPastTheCheck("ferrolo-no-such-tool", results));
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).skipped());
    EXPECT_STREQ(results.GetTestPartResult(0).message(), "ferrolo-no-such-tool is not installed");
}

TEST(RequiredToolsTest, MissingToolFailsAndEndsTheTestUnderCi)
{
    const ScopedCi ci("true");
    ::testing::TestPartResultArray results;
    EXPECT_FALSE(GoesOnPastTheCheck("ferrolo-no-such-tool", results));
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).fatally_failed());
    const std::string message = results.GetTestPartResult(0).message();
    EXPECT_NE(message.find("ferrolo-no-such-tool is not installed, and CI=true needs every tool"),
              std::string::npos)
        << message;
}

TEST(RequiredToolsTest, InstalledToolsLetTheTestGoOn)
{
    const ScopedCi ci("true");
    ::testing::TestPartResultArray results;
    EXPECT_TRUE(GoesOnPastTheCheck(kPresentTool, results));
    EXPECT_EQ(results.size(), 0);
}
