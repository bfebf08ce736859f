// A received package whose SHA256SUMS or site metadata is far larger than any file the program
// reads whole (a sparse file of 3 GiB, which takes no disk): --verify ends promptly and names
// the file; the list with its size and the limit.
#include "CliFixture.h"

#include "cli/Reports.h"

#include <QFile>

namespace {

class HugeDocumentVerifyTest : public CliFixture {};

TEST_F(HugeDocumentVerifyTest, ChecksumListIsRefusedWithItsSizeAndTheLimit)
{
    ASSERT_EQ(Run({QStringLiteral("--checksums"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    QFile list(Out() + QStringLiteral("/SHA256SUMS"));
    ASSERT_TRUE(list.exists());
    ASSERT_TRUE(list.resize(qint64(3) << 30));

    EXPECT_EQ(Run({QStringLiteral("--verify"), Out()}), kExitPackedWithErrors);
    EXPECT_TRUE(m_output.contains(
        QStringLiteral("SHA256SUMS: too large to read: 3.0 GiB, more than the limit of ")))
        << m_output.toStdString();
}

TEST_F(HugeDocumentVerifyTest, SiteDocumentEndsTheCheckPromptlyAndIsNamed)
{
    ASSERT_EQ(Run({Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    QFile meta(Out() + QStringLiteral("/Unit1/CubeMapMeta.xml"));
    ASSERT_TRUE(meta.resize(qint64(3) << 30));

    EXPECT_EQ(Run({QStringLiteral("--verify"), Out()}), kExitPackedWithErrors);
    EXPECT_TRUE(m_output.contains(
        QStringLiteral("Unit1/CubeMapMeta.xml: too large to read: 3.0 GiB, more than the limit of ")))
        << m_output.toStdString();
}

} // namespace
