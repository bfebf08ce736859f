// What only this user's own records make a folder: an earlier package of the source, or the
// leftover of a killed run. A marker line in a received folder, or a hidden folder of a
// leftover's name in a copied tree, is neither: under --yes such a folder is never emptied,
// moved or deleted, and a refused run leaves the whole tree (the records included) as it was.
#include "CliFixture.h"

#include "common/TreeSnapshot.h"
#include "pack/EarlierContent.h"
#include "pack/PackageRecords.h"
#include "support/Messages.h"

#include <QJsonArray>

namespace {

// The line a run writes into PackLog.txt while it packs into a folder.
const QByteArray kMarkerLine =
    "Vantora Ferrolo is packing into this folder; while this line is here the package is "
    "unfinished.\r\n";

class LeftoverSafetyTest : public CliFixture {
protected:
    // A package as it was received from somebody: a site, a document, and the marker line of
    // a run on their computer that never finished.
    void WriteReceivedPackage(const QString& folder)
    {
        m_tree.WriteSite(folder + QStringLiteral("/Survey"), QStringLiteral("guid-survey"));
        m_tree.WriteFile(folder + QStringLiteral("/Survey/scan.bin"), "the only copy");
        m_tree.WriteFile(folder + QStringLiteral("/PackLog.txt"), kMarkerLine);
    }

    QString Other() const { return m_tree.Path(QStringLiteral("Other")); }

    // A second source of one site.
    void WriteOtherSource() { m_tree.WriteSite(QStringLiteral("Other/Unit1"), QStringLiteral("guid-o")); }
};

TEST_F(LeftoverSafetyTest, MarkerLineAloneDoesNotLetYesEmptyAReceivedFolder)
{
    const QString received = m_tree.Path(QStringLiteral("Received"));
    WriteReceivedPackage(QStringLiteral("Received"));
    const TreeSnapshot before = SnapshotOf(m_tree.Path());

    EXPECT_EQ(Run({QStringLiteral("--yes"), Sample(), received}), kExitRefused) << m_errors.toStdString();

    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);
    EXPECT_TRUE(m_errors.contains(
        LoadResourceString(IDS_FOREIGN_SITES).arg(received, Sample()).section(QLatin1Char('\n'), 0, 0)))
        << m_errors.toStdString();
    EXPECT_TRUE(m_errors.contains(QStringLiteral("add --force")));
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Not done: ") + received + QStringLiteral(" was not emptied")));

    // The dry run says the same.
    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--yes"), Sample(), received}), kExitRefused);
    EXPECT_TRUE(m_output.contains(QStringLiteral("--force"))) << m_output.toStdString();
    EXPECT_EQ(SnapshotOf(m_tree.Path()), before);

    // --force is the user's word for it.
    EXPECT_EQ(Run({QStringLiteral("--yes"), QStringLiteral("--force"), Sample(), received}), kExitPacked)
        << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("Received/Survey")));
}

TEST_F(LeftoverSafetyTest, AsideFolderOfACopiedTreeIsNeverSettled)
{
    // A complete package of this user's, then a copied tree's hidden folder of the leftover's
    // name beside it.
    ASSERT_EQ(Run({QStringLiteral("--yes"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    WriteReceivedPackage(QStringLiteral(".out.ferrolo-earlier"));
    const QString stray = m_tree.Path(QStringLiteral(".out.ferrolo-earlier"));

    // Another source into it: asked about the folder, then refused for the sites.
    WriteOtherSource();
    const TreeSnapshot withOther = SnapshotOf(m_tree.Path());
    EXPECT_EQ(Run({QStringLiteral("--yes"), Other(), Out()}), kExitRefused);
    EXPECT_EQ(SnapshotOf(m_tree.Path()), withOther);
    EXPECT_TRUE(m_errors.contains(LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN).arg(stray).section(QLatin1Char('\n'), 0, 0)))
        << m_errors.toStdString();

    // Without a terminal and without --yes: the question about it is answered No.
    EXPECT_EQ(Run({Sample(), Out()}), kExitRefused);
    EXPECT_EQ(SnapshotOf(m_tree.Path()), withOther);

    // The same source: packed beside it, which stays as it was.
    const TreeSnapshot strayBefore = SnapshotOf(stray);
    EXPECT_EQ(Run({QStringLiteral("--yes"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    EXPECT_EQ(SnapshotOf(stray), strayBefore);
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit1/Vantora.xml")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Survey")));
}

TEST_F(LeftoverSafetyTest, DryRunSaysWhatTheRunWouldSettle)
{
    ASSERT_EQ(Run({QStringLiteral("--yes"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    const TreeSnapshot earlier = SnapshotOf(Out());
    // What a run killed while it made the new package left: the earlier package aside, as its
    // record says, and a half-made new one in the folder.
    ASSERT_TRUE(RecordRunStart(Out(), Sample()));
    ASSERT_TRUE(MoveEarlierContentAside(Out()));
    m_tree.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("half-made"));
    const TreeSnapshot killed = SnapshotOf(m_tree.Path());
    const QString aside = m_tree.Path(QStringLiteral(".out.ferrolo-earlier"));

    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), QStringLiteral("--yes"),
                   Sample(), Out()}),
              kExitPacked)
        << m_output.toStdString();
    const QJsonObject leftover = OutputJson().value(QStringLiteral("leftover")).toObject();
    EXPECT_EQ(leftover.value(QStringLiteral("folder")).toString(), aside);
    EXPECT_EQ(leftover.value(QStringLiteral("action")).toString(), QStringLiteral("putBack"));
    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--yes"), Sample(), Out()}), kExitPacked);
    EXPECT_TRUE(m_output.contains(QStringLiteral("Left by a killed run: ") + aside)) << m_output.toStdString();
    EXPECT_EQ(SnapshotOf(m_tree.Path()), killed);

    // A run that is then refused has still put the earlier package back whole.
    EXPECT_EQ(Run({Sample(), Out()}), kExitRefused);
    EXPECT_EQ(SnapshotOf(Out()), earlier);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-earlier")));
}

TEST_F(LeftoverSafetyTest, DryRunListsTheQuestionAboutAFolderNoRunLeft)
{
    const QString stray = m_tree.MakeFolder(QStringLiteral(".out.ferrolo-discard"));
    m_tree.WriteFile(QStringLiteral(".out.ferrolo-discard/notes.txt"), "mine");

    EXPECT_EQ(Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), Out()}), kExitRefused);

    const QJsonObject report = OutputJson();
    EXPECT_TRUE(report.value(QStringLiteral("leftover")).isNull());
    const QJsonArray questions = report.value(QStringLiteral("questions")).toArray();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.at(0).toObject().value(QStringLiteral("text")).toString(),
              LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN).arg(stray));
}

} // namespace
