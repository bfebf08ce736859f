// An existing archive in the Global location: the one a run of the same source made is
// replaced as the run's result, any other only after the user agreed, and a No leaves it and
// everything else as it was.
#include "PackFixture.h"

#include "pack/PackageRecords.h"
#include "platform/FileIdentity.h"

namespace {

struct ArchiveCase {
    const char* name;
    // The source whose Global run made the archive first; empty: a file of the archive's
    // name that no run made.
    const char* madeFrom;
    MessageAnswer answer;
    bool asks;
    bool replaced;
};

class ArchiveOwnerTest : public PackTest, public ::testing::WithParamInterface<ArchiveCase> {
protected:
    // A source `name` as the Global command takes it: two sites and the site map.
    QString WriteGlobalSource(const QString& name)
    {
        const QString source = WriteSource(name, {QStringLiteral("Unit1"), QStringLiteral("Unit2")});
        tree.WriteFile(name + QStringLiteral("/SiteMap.htm"), "<html/>");
        tree.WriteFile(name + QStringLiteral("/SiteMap.png"), "png");
        return source;
    }

    // A finished Global run of `source` into the location "loc", answering Yes throughout.
    void PackGlobal(const QString& source)
    {
        ScriptedHost earlierHost;
        earlierHost.sourceField = source;
        earlierHost.packageField = tree.Path(QStringLiteral("loc"));
        CFerroloDlg earlier(earlierHost);
        earlier.OnPrepareGlobal();
        ASSERT_EQ(earlier.m_runOutcome, RunOutcome::Completed) << earlierHost.MessageTexts().join('\n').toStdString();
    }
};

TEST_P(ArchiveOwnerTest, OnlyTheArchiveOfThisSourceIsReplacedWithoutAQuestion)
{
    const ArchiveCase& row = GetParam();
    const QString source = WriteGlobalSource(QStringLiteral("Plant"));
    const QString archive = tree.Path(QStringLiteral("loc/Archive/Plant.zpk"));
    if (*row.madeFrom) {
        const QString maker = QString::fromUtf8(row.madeFrom);
        PackGlobal(maker == QStringLiteral("Plant") ? source : WriteGlobalSource(maker));
    } else {
        tree.WriteFile(QStringLiteral("loc/Archive/Plant.zpk"), "somebody's archive");
    }
    const QByteArray before = tree.ReadFile(QStringLiteral("loc/Archive/Plant.zpk"));
    const FileIdentity identityBefore = IdentityOf(archive);
    ASSERT_TRUE(identityBefore.known);
    const bool sourceHadScanWorldFile = tree.Exists(QStringLiteral("Plant/SWLocation.xml"));

    host.answers = {row.answer};
    SetFields(source, tree.Path(QStringLiteral("loc")));
    dlg.OnPrepareGlobal();

    const QString question = Text(IDS_ARCHIVE_NOT_FROM_SOURCE).arg(archive);
    EXPECT_EQ(Texts().count(question), row.asks ? 1 : 0) << Texts().join('\n').toStdString();
    if (row.asks) {
        const RecordedMessage& asked = host.messages[Texts().indexOf(question)];
        EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
        EXPECT_EQ(asked.caption, kCaptionWarning);
    }
    if (row.replaced) {
        EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed);
        EXPECT_EQ(dlg.m_strResultPath, archive);
        EXPECT_NE(IdentityOf(archive), identityBefore);
        // The next run of this source replaces it without a question.
        EXPECT_TRUE(IsRecordedPackage(archive, source));
    } else {
        // Refused before anything was written: no scan-world file, no staging folder.
        EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
        EXPECT_EQ(tree.ReadFile(QStringLiteral("loc/Archive/Plant.zpk")), before);
        EXPECT_EQ(IdentityOf(archive), identityBefore);
        EXPECT_EQ(tree.Exists(QStringLiteral("Plant/SWLocation.xml")), sourceHadScanWorldFile);
        EXPECT_FALSE(tree.Exists(QStringLiteral("loc/Package")));
        EXPECT_FALSE(IsRecordedPackage(archive, source));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ArchiveOwnerTest,
    ::testing::Values(
        ArchiveCase{"made_by_a_run_of_this_source", "Plant", MessageAnswer::No, false, true},
        ArchiveCase{"another_source_of_the_same_name_yes", "other/Plant", MessageAnswer::Yes, true, true},
        ArchiveCase{"another_source_of_the_same_name_no", "other/Plant", MessageAnswer::No, true, false},
        ArchiveCase{"made_by_no_run_no", "", MessageAnswer::No, true, false},
        ArchiveCase{"made_by_no_run_yes", "", MessageAnswer::Yes, true, true}),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.name); });

} // namespace
