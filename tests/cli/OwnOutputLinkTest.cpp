// A markup link to what the run itself writes (the package's own pack log, the package folder,
// a Global run's archive or log) is never gathered into the package: each is an error line of
// its own, and the link stays as it was. Gathered, an archive would hold the one before it and
// grow with every run.
#include "CliFixture.h"

#include "cli/Reports.h"

#include <QDir>
#include <QJsonArray>

#include <quazip/quazip.h>

namespace {

struct OwnOutputRow {
    const char* name;
    bool global;
    const char* link;  // below the package location

    friend void PrintTo(const OwnOutputRow& row, std::ostream* os) { *os << row.name; }
};

class OwnOutputLinkTest : public CliFixture, public ::testing::WithParamInterface<OwnOutputRow> {};

TEST_P(OwnOutputLinkTest, IsAnErrorLineAndNotGathered)
{
    const OwnOutputRow& row = GetParam();
    const QString link = QDir::toNativeSeparators(
        *row.link ? Out() + QLatin1Char('/') + QLatin1String(row.link) : Out());
    m_tree.WriteFile(QStringLiteral("Plant/Unit2/markup.xml"),
                     "<?xml version=\"1.0\"?>\n<mv:Markups xmlns:mv=\"urn:brenlow:vantora:markup\">\n"
                     "  <mv:Markup><mv:Url>" + link.toUtf8() + "</mv:Url></mv:Markup>\n</mv:Markups>\n");
    QStringList arguments{QStringLiteral("--yes")};
    if (row.global)
        arguments << QStringLiteral("--global");
    arguments << Sample() << Out();

    // The first run makes what the dry run and the second run find.
    Run(arguments);
    Run(QStringList{QStringLiteral("--dry-run"), QStringLiteral("--json")} + arguments);
    const QString line = QStringLiteral("Error: the linked file is part of the package: ") + link;
    EXPECT_TRUE(OutputJson().value(QStringLiteral("errors")).toArray().contains(line))
        << m_output.toStdString();
    const int status = Run(arguments);

    EXPECT_EQ(status, kExitPackedWithErrors) << m_errors.toStdString();
    const QString log = QString::fromLatin1(m_tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    EXPECT_TRUE(log.contains(line + QStringLiteral("\r\n"))) << log.toStdString();
    const QString storedName = QDir(link).dirName();
    if (!row.global) {
        EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/SharedData/") + storedName));
        EXPECT_TRUE(m_tree.ReadFile(QStringLiteral("out/Unit2/markup.xml")).contains(link.toUtf8()));
        return;
    }
    QuaZip archive(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(archive.open(QuaZip::mdUnzip));
    const QStringList names = archive.getFileNameList();
    EXPECT_TRUE(names.contains(QStringLiteral("Plant/Unit2/markup.xml")));
    EXPECT_FALSE(names.contains(QStringLiteral("Plant/SharedData/") + storedName))
        << names.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Links, OwnOutputLinkTest,
    ::testing::Values(OwnOutputRow{"package_log", false, "PackLog.txt"},
                      OwnOutputRow{"package_folder", false, ""},
                      OwnOutputRow{"file_of_the_package", false, "Unit1/Vantora.xml"},
                      OwnOutputRow{"global_archive", true, "Archive/Plant.zpk"},
                      OwnOutputRow{"global_log", true, "PackLog.txt"}),
    [](const ::testing::TestParamInfo<OwnOutputRow>& info) { return std::string(info.param.name); });

} // namespace
