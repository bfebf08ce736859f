// The desktop program under a file-size limit (ulimit -f) that its copy goes past: the write
// fails with its reason, which the window tells, and the program ends as after any failed
// run, never killed by SIGXFSZ without a word.
#include "common/FileSizeLimit.h"
#include "common/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(WindowFileSizeLimitTest, CopyBeyondTheLimitFailsWithItsReason)
{
    TempTree tree;
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(FERROLO_EXAMPLES_DIR) / "Plant",
                          tree.Path(QStringLiteral("Plant")).toStdString(),
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    tree.WriteFile(QStringLiteral("Plant/Docs/scan.bin"), QByteArray(2 << 20, 'x'));
    // The run's messages go to standard error; the picture of the window after it stays small.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string errorsPath = tree.Path(QStringLiteral("errors.txt")).toStdString();

    const int status = RunProgramWithFileSizeLimit(
        1 << 20,
        {FERROLO_WINDOW_PATH, "--screenshot-after-run",
         tree.Path(QStringLiteral("window.png")).toStdString(),
         tree.Path(QStringLiteral("Plant")).toStdString(),
         tree.Path(QStringLiteral("out")).toStdString()},
        errorsPath);
    if (status == -1 && !QFile::exists(QString::fromStdString(errorsPath)))
        GTEST_SKIP() << "this system cannot run a program under a file-size limit";

    const QString errors = QString::fromUtf8(tree.ReadFile(QStringLiteral("errors.txt")));
    // Killed by the signal, the program would end with -1 here and say nothing.
    EXPECT_EQ(status, 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("Failed to copy Vantora data to package folder!")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("File too large"))) << errors.toStdString();
}

} // namespace
