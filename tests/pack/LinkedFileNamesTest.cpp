// Thousands of linked files of one name: each gets the next free "photo (n).jpg" in the order
// the links come, names taken by files of their own are skipped, and the dry run foresees the
// same names.
#include "PackFixture.h"

#include "pack/Preflight.h"
#include "platform/PathRules.h"

#include <QFile>

namespace {

constexpr int kSameNamed = 3000;

QString FolderOf(int index)
{
    return QStringLiteral("f%1").arg(index, 4, 10, QLatin1Char('0'));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LinkedFileNamesTest : public PackTest {
protected:
    void SetUp() override
    {
        source = WriteSource(QStringLiteral("src"), {QStringLiteral("Site")});
        QByteArray links;
        const auto link = [&links](const QString& relative) {
            links += "  <mv:Mark><mv:Url>..\\Docs\\" + relative.toUtf8() + "</mv:Url></mv:Mark>\n";
        };
        for (int i = 0; i < kSameNamed; ++i) {
            tree.WriteFile(QStringLiteral("src/Docs/%1/photo.jpg").arg(FolderOf(i)), FolderOf(i).toUtf8());
            link(FolderOf(i) + QStringLiteral("\\photo.jpg"));
            if (i == 1) {
                // A file whose own name is a numbered one, and one that differs in letter case.
                tree.WriteFile(QStringLiteral("src/Docs/taken/photo (7).jpg"), "taken");
                link(QStringLiteral("taken\\photo (7).jpg"));
                tree.WriteFile(QStringLiteral("src/Docs/upper/Photo.jpg"), "upper");
                link(QStringLiteral("upper\\Photo.jpg"));
            }
        }
        link(FolderOf(0) + QStringLiteral("\\photo.jpg"));  // the first file once more
        tree.WriteFile(QStringLiteral("src/Site/markup.xml"),
                       "<?xml version=\"1.0\"?>\n<mv:Markup xmlns:mv=\"urn:vantora:markup\">\n" + links
                           + "</mv:Markup>\n");
        SetFields(source, tree.Path(QStringLiteral("out")));
    }

    // The stored name of the i-th same-named file: numbers go up from 1, past the 7 taken.
    static QString ExpectedName(int index)
    {
        if (index == 0)
            return QStringLiteral("photo.jpg");
        return QStringLiteral("photo (%1).jpg").arg(index < 7 ? index : index + 1);
    }

    QString source;
};

TEST_F(LinkedFileNamesTest, ThousandsOfSameNamedFilesAreNumberedInLinkOrder)
{
    const PreflightReport dryRun = RunPreflight(source, tree.Path(QStringLiteral("out")), false, true);
    dlg.OnPrepare();
    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();

    ASSERT_EQ(dlg.m_arrFilePairs.size(), std::size_t(kSameNamed + 2));
    ASSERT_EQ(dryRun.sites.size(), 1u);
    const std::vector<PreflightLink>& foreseen = dryRun.sites[0].links;
    ASSERT_EQ(foreseen.size(), std::size_t(kSameNamed + 3));
    EXPECT_EQ(foreseen.back().storedName, QStringLiteral("photo.jpg"));

    std::size_t record = 0;
    const auto check = [&](const QString& relative, const QString& storedName, const QByteArray& content) {
        const tagStringPair& pair = dlg.m_arrFilePairs[record];
        EXPECT_EQ(pair.strSourcePath, JoinPath(source, QStringLiteral("Docs/") + relative));
        EXPECT_EQ(pair.strStoredName, storedName);
        EXPECT_EQ(foreseen[record].storedName, storedName);
        EXPECT_EQ(ReadAll(JoinPath(dlg.m_strSharedDataFolder, storedName)), content) << storedName.toStdString();
        ++record;
    };
    for (int i = 0; i < kSameNamed; ++i) {
        check(FolderOf(i) + QStringLiteral("/photo.jpg"), ExpectedName(i), FolderOf(i).toUtf8());
        if (i == 1) {
            check(QStringLiteral("taken/photo (7).jpg"), QStringLiteral("photo (7).jpg"), "taken");
            check(QStringLiteral("upper/Photo.jpg"), QStringLiteral("Photo.jpg"), "upper");
        }
    }
    const QString markup = QString::fromUtf8(ReadAll(JoinPath(dlg.m_strPackageFolder, QStringLiteral("Site/markup.xml"))));
    EXPECT_EQ(markup.count(QStringLiteral(">..\\SharedData\\photo.jpg<")), 2);
    EXPECT_EQ(markup.count(QStringLiteral(">..\\SharedData\\photo (3000).jpg<")), 1);
}

} // namespace
