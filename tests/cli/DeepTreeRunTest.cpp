// A source holding folders 10,000 deep (paths far beyond PATH_MAX): both commands, the dry run
// and --verify end without a crash, with no more open files than a desktop grants, the package
// holds the deepest file, and the Global run's package folder is deleted after its archive.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "common/FolderChain.h"
#include "global/ZipReader.h"
#include "support/FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kLevels = 10000;

class DeepTreeRunTest : public CliFixture {
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the chain is made relative to open folders, which Windows has not";
#endif
        CliFixture::SetUp();
        ASSERT_TRUE(MakeFolderChain(Sample() + QStringLiteral("/Unit1"), kLevels, "d",
                                    "bottom.txt", "bottom"));
    }
    void TearDown() override
    {
        // The tree's own clean-up works by paths, which do not reach this deep.
        DeleteFolderTree(Sample());
        DeleteFolderTree(Out());
    }

    // A run that ends as a run ends: packed, with or without error lines.
    ::testing::AssertionResult Ended(int status) const
    {
        if (status == kExitPacked || status == kExitPackedWithErrors)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "exit status " << status << ": " << m_errors.toStdString();
    }

    const DescriptorLimit m_desktop{1024};
};

TEST_F(DeepTreeRunTest, OrdinaryRunCopiesTheDeepestFileAndVerifies)
{
    EXPECT_TRUE(Ended(Run({Sample(), Out()})));
    QByteArray bottom;
    EXPECT_EQ(FolderChainDepth(Out() + QStringLiteral("/Unit1"), "d", "bottom.txt", bottom), kLevels);
    EXPECT_EQ(bottom, QByteArray("bottom"));
    EXPECT_TRUE(Ended(Run({QStringLiteral("--verify"), Out()}))) << m_output.toStdString();
}

TEST_F(DeepTreeRunTest, GlobalRunArchivesTheDeepestFileDeletesItsPackageFolderAndVerifies)
{
    EXPECT_TRUE(Ended(Run({QStringLiteral("--global"), Sample(), Out()})));
    const QString archive = Out() + QStringLiteral("/Archive/Plant.zpk");
    // Read with our own reader: QuaZip compares no more than 256 bytes of a name.
    CZipFileInput input(archive);
    CZipReader reader(input);
    ASSERT_TRUE(reader.ReadDirectory());
    const QByteArray deepest = "Plant/Unit1/" + QByteArray("d/").repeated(kLevels) + "bottom.txt";
    const auto& entries = reader.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&deepest](const ZipReaderEntry& entry) { return entry.name == deepest; }));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/Package/Plant")));
    EXPECT_TRUE(Ended(Run({QStringLiteral("--verify"), archive}))) << m_output.toStdString();
}

TEST_F(DeepTreeRunTest, DryRunEndsAndMakesNothing)
{
    EXPECT_TRUE(Ended(Run({QStringLiteral("--dry-run"), Sample(), Out()})));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/Unit1")));
}

} // namespace
