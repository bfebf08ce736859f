// Sites are taken in the order of their names as Windows lists a folder, whatever order the
// file system gives: site discovery, the run's list of sites, the numbering of names in the
// shared data folder, the pack log and the dry run all agree.
#include "PackFixture.h"

#include "pack/Preflight.h"
#include "pack/SiteDiscovery.h"
#include "platform/PathRules.h"

#include <tuple>

namespace {

// Made in this order; the byte order of their names is Unit10, Unit4, unit3.
const QStringList kMadeOrder{QStringLiteral("Unit4"), QStringLiteral("unit3"), QStringLiteral("Unit10")};
const QStringList kNameOrder{QStringLiteral("Unit10"), QStringLiteral("unit3"), QStringLiteral("Unit4")};

class SiteOrderTest : public PackTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        source = WriteSource(QStringLiteral("src"), kMadeOrder);
        tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
        tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
        // Each site links a file of the same name from its own folder, and a file that is missing.
        for (const QString& site : kMadeOrder) {
            tree.WriteFile(QStringLiteral("src/Docs/%1/photo.jpg").arg(site), site.toUtf8());
            tree.WriteFile(QStringLiteral("src/%1/markup.xml").arg(site),
                           "<?xml version=\"1.0\"?>\n<mv:Markup xmlns:mv=\"urn:vantora:markup\">\n"
                           "  <mv:Mark><mv:Url>..\\Docs\\" + site.toUtf8() + "\\photo.jpg</mv:Url></mv:Mark>\n"
                           "  <mv:Mark><mv:Url>..\\Docs\\lost-" + site.toUtf8() + ".pdf</mv:Url></mv:Mark>\n"
                           "</mv:Markup>\n");
        }
        SetFields(source, tree.Path(QStringLiteral("out")));
    }

    static QStringList Names(const QStringList& folders)
    {
        QStringList names;
        for (const QString& folder : folders)
            names.append(LastPathComponent(folder));
        return names;
    }

    // The lines about linked files not found, in their order.
    static QStringList Missing(const QStringList& lines)
    {
        QStringList missing;
        for (const QString& line : lines) {
            if (line.startsWith(Text(IDS_ERR_FIND_LINKED_FILE)))
                missing.append(line);
        }
        return missing;
    }

    QString source;
};

TEST_P(SiteOrderTest, DiscoveryRunLogAndDryRunTakeTheSitesInNameOrder)
{
    const bool global = GetParam();
    EXPECT_EQ(Names(FindSiteFolders(source)), kNameOrder);
    const PreflightReport dryRun = RunPreflight(source, tree.Path(QStringLiteral("out")), global, true);
    QStringList drySites;
    for (const PreflightSite& site : dryRun.sites)
        drySites.append(site.name);
    EXPECT_EQ(drySites, kNameOrder);

    if (global)
        dlg.OnPrepareGlobal();
    else
        dlg.OnPrepare();

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Names(dlg.m_arrSiteFolders), kNameOrder);
    QStringList missing;
    for (const QString& site : kNameOrder)
        missing.append(Text(IDS_ERR_FIND_LINKED_FILE)
                       + JoinPath(source, QStringLiteral("Docs/lost-%1.pdf").arg(site)));
    EXPECT_EQ(Missing(dlg.m_log.Lines()), missing);
    EXPECT_EQ(Missing(dryRun.errors), missing);

    // The first site in name order keeps the plain name; a Global package keeps it for all.
    const QStringList stored = global ? QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo.jpg"),
                                                    QStringLiteral("photo.jpg")}
                                      : QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo (1).jpg"),
                                                    QStringLiteral("photo (2).jpg")};
    ASSERT_EQ(dlg.m_arrFilePairs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const tagStringPair& pair = dlg.m_arrFilePairs[std::size_t(i)];
        EXPECT_EQ(pair.strSourcePath, JoinPath(source, QStringLiteral("Docs/%1/photo.jpg").arg(kNameOrder[i])));
        EXPECT_EQ(pair.strStoredName, stored[i]);
        ASSERT_FALSE(dryRun.sites[std::size_t(i)].links.empty());
        EXPECT_EQ(dryRun.sites[std::size_t(i)].links[0].storedName, stored[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SiteOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("global") : std::string("ordinary");
                         });

} // namespace
