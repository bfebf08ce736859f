// A file-size limit (ulimit -f) that a write of the run goes past: the write fails with its
// reason and the run ends as any failed write ends it, never killed by SIGXFSZ without a word.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "common/FileSizeLimit.h"

#include <QFile>

namespace {

// Bytes that no archive compresses below their size.
QByteArray Incompressible(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

class FileSizeLimitTest : public CliFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FileSizeLimitTest, WriteBeyondTheLimitFailsWithItsReason)
{
    const bool global = GetParam();
    // Larger than the limit, also in the archive; the program's own small files stay below.
    m_tree.WriteFile(QStringLiteral("Plant/Docs/scan.bin"), Incompressible(2 << 20));
    const std::string errorsPath = m_tree.Path(QStringLiteral("errors.txt")).toStdString();
    std::vector<std::string> arguments{FERROLO_CLI_PATH, "--yes"};
    if (global)
        arguments.push_back("--global");
    arguments.push_back(Sample().toStdString());
    arguments.push_back(Out().toStdString());

    const int status = RunProgramWithFileSizeLimit(1 << 20, arguments, errorsPath);
    if (status == -1 && !QFile::exists(QString::fromStdString(errorsPath)))
        GTEST_SKIP() << "this system cannot run a program under a file-size limit";

    QFile errorsFile(QString::fromStdString(errorsPath));
    ASSERT_TRUE(errorsFile.open(QIODevice::ReadOnly));
    const QString errors = QString::fromUtf8(errorsFile.readAll());
    // Killed by the signal, the program would end with -1 here and say nothing. The copy's
    // failure is told in its message; the archive's in the pack log the message names.
    EXPECT_EQ(status, global ? kExitNothingMade : kExitRefused) << errors.toStdString();
    const QString reported =
        global ? QString::fromLatin1(m_tree.ReadFile(QStringLiteral("out/PackLog.txt"))) : errors;
    EXPECT_TRUE(reported.contains(QLatin1String("File too large"))) << reported.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, FileSizeLimitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "global" : "ordinary");
                         });

} // namespace
