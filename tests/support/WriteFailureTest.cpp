// Which failures damage what is being written beyond the one file: a full disk, a file past
// the size limit, an I/O error or a file system turned read-only do; a missing file, a refused
// permission or a name too long do not. And a single-file copy hands back only the failure of
// its destination, never the source's.
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"

#include "common/FileSizeLimit.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

// A failure as the writing code would record it, with the answer IsStorageFailure must give.
struct StorageCase {
    const char* name;
    ErrorRecord failure;
    bool storage;
};

class StorageFailureTest : public ::testing::TestWithParam<StorageCase> {};

TEST_P(StorageFailureTest, OnlyWhatTheFileSystemCouldNotTakeCounts)
{
    EXPECT_EQ(IsStorageFailure(GetParam().failure), GetParam().storage);
}

// Has to stay above kStorageCases: both are set up at run time in the order they are written, and
// the rows copy this path.
const QString kPath = QStringLiteral("/out/SharedData/a.pdf");

// The same full disk must count whether it comes as an errno or as a standard error code. A record
// whose reason is merely typed in as the familiar phrase does not count, and neither does an empty
// one. The quota row is compiled only where the platform defines EDQUOT.
const StorageCase kStorageCases[] = {
    {"disk_full", ErrnoRecord(QStringLiteral("cannot write"), kPath, ENOSPC), true},
#ifdef EDQUOT
    {"quota_exceeded", ErrnoRecord(QStringLiteral("cannot write"), kPath, EDQUOT), true},
#endif
    {"file_too_large", ErrnoRecord(QStringLiteral("cannot write"), kPath, EFBIG), true},
    {"input_output_error", ErrnoRecord(QStringLiteral("cannot write"), kPath, EIO), true},
    {"read_only_file_system", ErrnoRecord(QStringLiteral("cannot write"), kPath, EROFS), true},
    {"disk_full_in_the_library_s_words",
     ErrorCodeRecord(QStringLiteral("cannot replace"), kPath,
                     std::make_error_code(std::errc::no_space_on_device)),
     true},
    {"permission_denied", ErrnoRecord(QStringLiteral("cannot write"), kPath, EACCES), false},
    {"no_such_file", ErrnoRecord(QStringLiteral("cannot write"), kPath, ENOENT), false},
    {"name_too_long", ErrnoRecord(QStringLiteral("cannot write"), kPath, ENAMETOOLONG), false},
    {"reason_in_other_words",
     ErrorRecord{QStringLiteral("cannot write"), kPath, QStringLiteral("No space left on device")},
     false},
    {"nothing_recorded", ErrorRecord(), false},
};

INSTANTIATE_TEST_SUITE_P(
    Reasons, StorageFailureTest, ::testing::ValuesIn(kStorageCases),
    [](const ::testing::TestParamInfo<StorageCase>& info) { return std::string(info.param.name); });

TEST(CopyFileContentFailure, NamesTheDestinationTheDiskCouldNotTake)
{
    TempTree tree;
    // Written before the limit applies, since its 256 KiB would itself exceed the 64 KiB allowed
    // below.
    const QString source = tree.WriteFile(QStringLiteral("src/big.bin"), QByteArray(256 * 1024, 'b'));
    const QString destination = tree.Path(QStringLiteral("big.bin"));
    ErrorRecord failure;

    // The number tells how the run went: 10 if the copy succeeded despite the limit, 11 if it
    // failed but recorded something else, 0 if the failure is as expected. The value -1 means that
    // no limit could be set, and the test is skipped.
    const int result = RunWithFileSizeLimit(64 * 1024, [&] {
        if (CopyFileContent(source, destination, CStopToken::Never(), nullptr, &failure))
            return 10;
        // All three parts must fit: the action, the destination rather than the source, and the
        // system's text for a file that is too large.
        const bool named = failure.what == QStringLiteral("cannot write") && failure.path == destination
                           && failure.reason == ErrnoText(EFBIG);
        // The condition covers both operands of &&, so 0 needs the right record and its
        // classification as a storage failure.
        return named && IsStorageFailure(failure) ? 0 : 11;
    });
    if (result == -1)
        GTEST_SKIP() << "no file-size limit here";
    EXPECT_EQ(result, 0);
    // The part that fitted under the limit must not stay behind as a truncated file.
    EXPECT_FALSE(tree.Exists(QStringLiteral("big.bin")));
}

TEST(CopyFileContentFailure, SourceThatCannotBeReadIsNoWriteFailure)
{
    TempTree tree;
    ErrorRecord failure;

    // The copy returns false but leaves the record unset. That pair is how a caller tells an
    // unreadable source from a destination that could not be written, so filling the record here
    // would blame the wrong side.
    EXPECT_FALSE(CopyFileContent(tree.Path(QStringLiteral("missing.bin")), tree.Path(QStringLiteral("copy.bin")),
                                 CStopToken::Never(), nullptr, &failure));

    EXPECT_FALSE(failure.IsSet()) << failure.Text().toStdString();
}

} // namespace
