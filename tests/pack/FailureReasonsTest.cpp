// A run that fails for a known reason tells it: the file that could not be copied and why, the
// package folder that its clean-up could not delete and how much of it is left, and why the
// pack log could not be written, each after the message that the run showed before.
#include "PackFixture.h"

#include "common/FileSizeLimit.h"

#include <QFile>

#include <functional>
#include <string>

namespace {

class FailureReasonsTest : public PackTest {
public:
    using PackTest::Text;
    using PackTest::tree;

    // Source "src" with two sites and one file beside them; package "out".
    void ArrangeTwoSites()
    {
        WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1"), QStringLiteral("Unit2")});
        tree.WriteFile(QStringLiteral("src/readme.txt"), "about the data");
        SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));
    }

    // An empty folder where the copy of readme.txt has to go: the copy of that file fails.
    void BlockTheCopy() { tree.MakeFolder(QStringLiteral("out/readme.txt")); }

    QString CopyFailedText() const
    {
        return Text(IDS_COPY_DATA_FAILED) + QStringLiteral("\nCannot write ")
               + tree.Path(QStringLiteral("out/readme.txt")) + QStringLiteral(": Is a directory");
    }

    // Once the clean-up has removed its first entry, a file comes into the package folder
    // that the clean-up has already listed: the folder cannot be removed.
    void AddAFileDuringTheCleanUp()
    {
        const QString late = tree.Path(QStringLiteral("out/late.txt"));
        host.onReport = [late](const WorkProgress& work) {
            if (work.phase == WorkPhase::Deleting && !QFile::exists(late)) {
                QFile file(late);
                if (file.open(QIODevice::WriteOnly))
                    file.write("late");
            }
        };
    }
};

// One run that fails, and the messages it must show.
struct FailedRunRow {
    const char* rowName;
    std::function<void(FailureReasonsTest&)> arrange;
    std::function<QStringList(const FailureReasonsTest&)> expected;
    bool leftBehind;  // the package folder stays
};

class FailedRunTest : public FailureReasonsTest,
                      public ::testing::WithParamInterface<FailedRunRow> {};

TEST_P(FailedRunTest, ShowsTheReason)
{
    ArrangeTwoSites();
    GetParam().arrange(*this);

    dlg.OnPrepare();

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Stopped);
    EXPECT_EQ(Texts(), GetParam().expected(*this));
    EXPECT_EQ(tree.Exists(QStringLiteral("out")), GetParam().leftBehind);
    EXPECT_EQ(dlg.m_leftBehind.IsSet(), GetParam().leftBehind);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedRunTest,
    ::testing::Values(
        FailedRunRow{"copy_meets_a_folder_in_a_files_place",
                     [](FailureReasonsTest& test) { test.BlockTheCopy(); },
                     [](const FailureReasonsTest& test) { return QStringList{test.CopyFailedText()}; },
                     false},
        FailedRunRow{"clean_up_cannot_delete_the_package_folder",
                     [](FailureReasonsTest& test) {
                         test.BlockTheCopy();
                         test.AddAFileDuringTheCleanUp();
                     },
                     [](const FailureReasonsTest& test) {
                         return QStringList{test.CopyFailedText(),
                                            test.Text(IDS_PACKAGE_NOT_REMOVED)
                                                + QStringLiteral("\nCannot delete ")
                                                + test.tree.Path(QStringLiteral("out"))
                                                + QStringLiteral(": 1 entry in it could not be deleted")};
                     },
                     true}),
    [](const ::testing::TestParamInfo<FailedRunRow>& info) { return std::string(info.param.rowName); });

TEST_F(FailureReasonsTest, FullDiskDuringTheCopyNamesThePackagesFile)
{
    ArrangeTwoSites();
    tree.WriteFile(QStringLiteral("src/Unit1/big.bin"), QByteArray(256 * 1024, 'x'));
    const QString report = tree.Path(QStringLiteral("messages.txt"));

    const int result = RunWithFileSizeLimit(128 * 1024, [&] {
        dlg.OnPrepare();
        QFile file(report);
        return file.open(QIODevice::WriteOnly) && file.write(Texts().join(QLatin1Char('|')).toUtf8()) >= 0
                   ? 0
                   : 12;
    });
    if (result == -1)
        GTEST_SKIP() << "no file-size limit here";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(QString::fromUtf8(tree.ReadFile(QStringLiteral("messages.txt"))),
              Text(IDS_COPY_DATA_FAILED) + QStringLiteral("\nCannot write ")
                  + tree.Path(QStringLiteral("out/Unit1/big.bin")) + QStringLiteral(": File too large"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out")));
}

TEST_F(FailureReasonsTest, PackLogThatCannotBeWrittenSaysWhy)
{
    ArrangeTwoSites();
    dlg.UpdateData(true);
    // A folder in the log's place: the finished log cannot take its name.
    tree.MakeFolder(QStringLiteral("out/PackLog.txt/kept"));
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to save x"));

    dlg.WritePackLog();

    EXPECT_EQ(Texts(), QStringList{kTextLogFailed + QStringLiteral("\nCannot replace ")
                                   + tree.Path(QStringLiteral("out/PackLog.txt"))
                                   + QStringLiteral(": Is a directory")});
    EXPECT_TRUE(dlg.m_strPackLogPath.isEmpty());
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/PackLog.txt/kept")));
}

} // namespace
