// A document far larger than any the program reads whole (a sparse file of 3 GiB, which takes
// no disk) ends the run promptly: it is refused by the line its failure always had, which now
// names its size and the limit, and the run goes on past it.
#include "PackFixture.h"

#include "support/ByteSize.h"
#include "support/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>

namespace {

constexpr qint64 kHugeSize = qint64(3) << 30;

struct HugeDocumentRow {
    const char* name;
    const char* document;  // in the site folder
    QString (*lineText)();  // the text of the line its failure has
};

void PrintTo(const HugeDocumentRow& row, std::ostream* out)
{
    *out << row.name;
}

class HugeDocumentRunTest : public PackTest, public ::testing::WithParamInterface<HugeDocumentRow> {};

TEST_P(HugeDocumentRunTest, IsRefusedByItsLineNamingTheLimit)
{
    const HugeDocumentRow& row = GetParam();
    WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    // The viewer page is switched only after a markup was read.
    tree.WriteFile(QStringLiteral("src/Unit1/markup.xml"), "<?xml version=\"1.0\"?>\n<mv:Markup/>\n");
    const QString document = QStringLiteral("src/Unit1/") + QLatin1String(row.document);
    tree.WriteFile(document, "<?xml version=\"1.0\"?>\n<a/>\n");
    QFile huge(tree.Path(document));
    ASSERT_TRUE(huge.resize(kHugeSize));
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    dlg.OnPrepare();

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    const QString packaged = QDir::toNativeSeparators(
        tree.Path(QStringLiteral("out/Unit1/") + QLatin1String(row.document)));
    const QString expected = row.lineText() + packaged + QStringLiteral(": too large to read: ")
                             + FormatBytes(quint64(kHugeSize)) + QStringLiteral(", more than the limit of ")
                             + FormatBytes(kWholeFileLimit);
    const QString log = QString::fromUtf8(tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    EXPECT_TRUE(log.contains(expected)) << log.toStdString();
    // The package's copy keeps the source's size: nothing of it was cut.
    EXPECT_EQ(QFileInfo(tree.Path(QStringLiteral("out/Unit1/") + QLatin1String(row.document))).size(),
              kHugeSize);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HugeDocumentRunTest,
    ::testing::Values(
        HugeDocumentRow{"CubeMapMeta", "CubeMapMeta.xml", [] { return LoadResourceString(IDS_WARN_OPEN); }},
        HugeDocumentRow{"Markup", "markup.xml", [] { return LoadResourceString(IDS_ERR_OPEN); }},
        HugeDocumentRow{"ViewerPage", "MorvathXUI.xslt", [] { return kTextCanNotOpen; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
