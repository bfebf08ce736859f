// Why something failed, as people read it: the text of an error record, and the failure a
// tree copy hands back when one file cannot be read or written (which file, which side, and
// the system's reason), alone and from the pool of workers.
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/TreeCopy.h"

#include "common/FileLinks.h"
#include "common/FileSizeLimit.h"
#include "common/TempTree.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

TEST(ErrorRecord, TextNamesWhatFailedWhereAndWhy)
{
    EXPECT_EQ((ErrorRecord{QStringLiteral("cannot read"), QStringLiteral("/src/a.jpg"),
                           QStringLiteral("No such file or directory")}.Text()),
              QStringLiteral("cannot read /src/a.jpg: No such file or directory"));
    // Each part that is missing is left out with its separator.
    EXPECT_EQ((ErrorRecord{QString(), QStringLiteral("Plant/a.txt"),
                           QStringLiteral("changed while it was read")}.Text()),
              QStringLiteral("Plant/a.txt: changed while it was read"));
    EXPECT_EQ((ErrorRecord{QString(), QString(), QStringLiteral("the compressor failed")}.Text()),
              QStringLiteral("the compressor failed"));
    // A record without a reason holds nothing, whatever else it says.
    EXPECT_EQ((ErrorRecord{QStringLiteral("cannot read"), QStringLiteral("/a"), QString()}.Text()),
              QString());
    // A byte of a name that is not UTF-8 is shown as U+FFFD.
    const QString badName = PathFromNativeBytes(QByteArray("/src/a\xff.jpg"));
    EXPECT_EQ((ErrorRecord{QString(), badName, QStringLiteral("gone")}.Text()),
              QString::fromUtf8("/src/a\xef\xbf\xbd.jpg: gone"));
}

TEST(ErrorRecord, ReasonFollowsAMessageOnItsLineOrBelowIt)
{
    const ErrorRecord failure = ErrnoRecord(QStringLiteral("cannot write"), QStringLiteral("/out/a"), ENOSPC);
    EXPECT_EQ(WithReason(QStringLiteral("Error: failed to save /out/x.zpk"), failure),
              QStringLiteral("Error: failed to save /out/x.zpk: cannot write /out/a: No space left on device"));
    EXPECT_EQ(WithReasonBelow(QStringLiteral("Failed!"), failure),
              QStringLiteral("Failed!\nCannot write /out/a: No space left on device"));
    // Nothing recorded: the message stays as it is.
    EXPECT_EQ(WithReason(QStringLiteral("Failed!"), ErrorRecord()), QStringLiteral("Failed!"));
    EXPECT_EQ(WithReasonBelow(QStringLiteral("Failed!"), ErrorRecord()), QStringLiteral("Failed!"));
}

TEST(ErrorRecord, ErrnoTextIsTheSystemsWords)
{
    EXPECT_EQ(ErrnoText(ENOENT), QStringLiteral("No such file or directory"));
    EXPECT_EQ(ErrnoText(EISDIR), QStringLiteral("Is a directory"));
    EXPECT_FALSE(ErrnoText(987654).isEmpty());
}

// One way a tree copy fails, and the failure it must hand back.
struct CopyFailureRow {
    const char* rowName;
    int workers;
    // Makes the trouble in a tree holding src/a.bin, src/b.bin and an empty dst; may set a
    // hook of the copy.
    std::function<void(TempTree& tree, TreeCopyRules& rules)> arrange;
    // The failure's text.
    std::function<QString(const TempTree& tree)> expected;
};

void MakeBUnreadableAfterTheWalk(TempTree& tree, TreeCopyRules& rules)
{
    // The walk has looked at b.bin when it lists it; it cannot be read when it is copied. (A
    // file that is only gone, or that something else took the place of, is left out, never a
    // failure.)
    const QString b = tree.Path(QStringLiteral("src/b.bin"));
    rules.listed = [b](const TreeEntry& entry) {
        if (entry.name == "b.bin")
            QFile::setPermissions(b, QFileDevice::WriteOwner);
        return true;
    };
}

QString BUnreadable(const TempTree& tree)
{
    return QStringLiteral("cannot read ") + tree.Path(QStringLiteral("src/b.bin"))
           + QStringLiteral(": Permission denied");
}

void FolderInAFilesPlace(TempTree& tree, TreeCopyRules&)
{
    tree.MakeFolder(QStringLiteral("dst/a.bin/x"));
}

QString FolderInAFilesPlaceText(const TempTree& tree)
{
    return QStringLiteral("cannot write ") + tree.Path(QStringLiteral("dst/a.bin"))
           + QStringLiteral(": Is a directory");
}

void PrintTo(const CopyFailureRow& row, std::ostream* os)
{
    *os << row.rowName;
}

class CopyFailureTest : public ::testing::TestWithParam<CopyFailureRow> {};

TEST_P(CopyFailureTest, NamesTheFileTheSideAndTheReason)
{
    if (RunsAsRoot() && std::string(GetParam().rowName).find("unreadable") != std::string::npos)
        GTEST_SKIP() << "root reads every file";
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.bin"), "a");
    tree.WriteFile(QStringLiteral("src/b.bin"), "b");
    tree.MakeFolder(QStringLiteral("dst"));
    TreeCopyRules rules;
    rules.workers = GetParam().workers;
    rules.sortByName = true;
    GetParam().arrange(tree, rules);

    ErrorRecord failure;
    EXPECT_EQ(CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules,
                       CStopToken::Never(), nullptr, &failure),
              TreeCopyEnd::Failed);
    EXPECT_EQ(failure.Text(), GetParam().expected(tree));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CopyFailureTest,
    ::testing::Values(
        CopyFailureRow{"source_file_unreadable_after_the_walk_alone", 1, MakeBUnreadableAfterTheWalk,
                       BUnreadable},
        CopyFailureRow{"source_file_unreadable_after_the_walk_pool", 4, MakeBUnreadableAfterTheWalk,
                       BUnreadable},
        CopyFailureRow{"folder_in_a_files_place_alone", 1, FolderInAFilesPlace, FolderInAFilesPlaceText},
        CopyFailureRow{"folder_in_a_files_place_pool", 4, FolderInAFilesPlace, FolderInAFilesPlaceText},
        CopyFailureRow{"file_in_a_folders_place", 1,
                       [](TempTree& tree, TreeCopyRules&) {
                           tree.WriteFile(QStringLiteral("src/sub/c.bin"), "c");
                           tree.WriteFile(QStringLiteral("dst/sub"), "a file");
                       },
                       [](const TempTree& tree) {
                           return QStringLiteral("cannot create ") + tree.Path(QStringLiteral("dst/sub"))
                                  + QStringLiteral(": Not a directory");
                       }},
        CopyFailureRow{"destination_missing", 4,
                       [](TempTree& tree, TreeCopyRules&) { QDir().rmdir(tree.Path(QStringLiteral("dst"))); },
                       [](const TempTree& tree) {
                           return QStringLiteral("cannot open ") + tree.Path(QStringLiteral("dst"))
                                  + QStringLiteral(": No such file or directory");
                       }}),
    [](const ::testing::TestParamInfo<CopyFailureRow>& info) { return std::string(info.param.rowName); });

TEST(CopyFailure, PoolKeepsTheFullDisksFileAndReason)
{
    TempTree tree;
    for (int i = 0; i < 8; ++i)
        tree.WriteFile(QStringLiteral("src/f%1.bin").arg(i), QByteArray(i == 5 ? 64 * 1024 : 100, 'x'));
    tree.MakeFolder(QStringLiteral("dst"));
    const QString report = tree.Path(QStringLiteral("failure.txt"));

    // The child writes the failure's text where the parent reads it: well below the limit.
    const int result = RunWithFileSizeLimit(32 * 1024, [&] {
        TreeCopyRules rules;
        rules.workers = 4;
        ErrorRecord failure;
        if (CopyTree(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("dst")), rules,
                     CStopToken::Never(), nullptr, &failure)
            != TreeCopyEnd::Failed)
            return 11;
        QFile file(report);
        return file.open(QIODevice::WriteOnly) && file.write(failure.Text().toUtf8()) > 0 ? 0 : 12;
    });
    if (result == -1)
        GTEST_SKIP() << "no file-size limit here";
    // 11: the copy did not fail; 12: the text could not be handed back.
    ASSERT_EQ(result, 0);
    EXPECT_EQ(QString::fromUtf8(tree.ReadFile(QStringLiteral("failure.txt"))),
              QStringLiteral("cannot write ") + tree.Path(QStringLiteral("dst/f5.bin"))
                  + QStringLiteral(": File too large"));
}

} // namespace
