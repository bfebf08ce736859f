// The archive of a Global package: where it goes for a source and package folder, and what a
// real archive holds when read back with QuaZip.
#include "global/PackageArchive.h"

#include "app/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// ---------------------------------------------------------------------------------------
// Where the archive goes

struct PlanRow {
    const char* name;
    PathStyle style;
    QString source;
    QString package;
    QString compressed;
    QString archiveFolder;
    QString archivePath;
};

class PackageArchivePlanTest : public ::testing::TestWithParam<PlanRow> {};

TEST_P(PackageArchivePlanTest, PutsTheArchiveBesideThePackageFolder)
{
    const PlanRow& row = GetParam();
    const PackageArchivePlan plan = PlanPackageArchive(row.source, row.package, row.style);
    EXPECT_EQ(plan.compressedFolder, row.compressed);
    EXPECT_EQ(plan.archiveFolder, row.archiveFolder);
    EXPECT_EQ(plan.archivePath, row.archivePath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PackageArchivePlanTest,
    ::testing::Values(
        PlanRow{"windows", PathStyle::Windows, QStringLiteral("D:\\Data\\Plant"),
                QStringLiteral("E:\\Out\\Package\\Plant"), QStringLiteral("E:\\Out\\Package"),
                QStringLiteral("E:\\Out\\Archive"), QStringLiteral("E:\\Out\\Archive\\Plant.zpk")},
        PlanRow{"windows_drive_root_location", PathStyle::Windows, QStringLiteral("D:\\Data\\Plant"),
                QStringLiteral("E:\\Package\\Plant"), QStringLiteral("E:\\Package"),
                QStringLiteral("E:\\Archive"), QStringLiteral("E:\\Archive\\Plant.zpk")},
        PlanRow{"windows_paths_with_slashes", PathStyle::Windows, QStringLiteral("D:/Data/Plant"),
                QStringLiteral("E:/Out/Package/Plant"), QStringLiteral("E:/Out/Package"),
                QStringLiteral("E:/Out\\Archive"), QStringLiteral("E:/Out\\Archive\\Plant.zpk")},
        PlanRow{"posix", PathStyle::Posix, QStringLiteral("/data/Plant"),
                QStringLiteral("/out/Package/Plant"), QStringLiteral("/out/Package"),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Plant.zpk")},
        PlanRow{"posix_root_location", PathStyle::Posix, QStringLiteral("/data/Plant"),
                QStringLiteral("/Package/Plant"), QStringLiteral("/Package"),
                QStringLiteral("/Archive"), QStringLiteral("/Archive/Plant.zpk")},
        PlanRow{"posix_source_right_below_the_root", PathStyle::Posix, QStringLiteral("/Plant"),
                QStringLiteral("/out/Package/Plant"), QStringLiteral("/out/Package"),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Plant.zpk")},
        // A source without a name part has the package folder <location>/Package, which is
        // compressed itself instead of the whole location.
        PlanRow{"source_without_name_part", PathStyle::Posix, QStringLiteral("Plant"),
                QStringLiteral("/out/Package"), QStringLiteral("/out/Package"),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Package.zpk")},
        PlanRow{"windows_source_without_drive", PathStyle::Windows, QStringLiteral("\\Plant"),
                QStringLiteral("E:\\Out\\Package"), QStringLiteral("E:\\Out\\Package"),
                QStringLiteral("E:\\Out\\Archive"), QStringLiteral("E:\\Out\\Archive\\Package.zpk")},
        PlanRow{"non_ascii_name", PathStyle::Posix, QString::fromUtf8("/data/Pl\xc3\xa4nt"),
                QString::fromUtf8("/out/Package/Pl\xc3\xa4nt"), QStringLiteral("/out/Package"),
                QStringLiteral("/out/Archive"), QString::fromUtf8("/out/Archive/Pl\xc3\xa4nt.zpk")}),
    [](const ::testing::TestParamInfo<PlanRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The archive read back

struct Entry {
    QByteArray content;
    int method = -1;
    bool utf8Flag = false;
};

// Every entry of the zip file: name, content and compression method; empty when the file
// is no readable zip.
QMap<QString, Entry> ReadArchive(const QString& path)
{
    QMap<QString, Entry> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        Entry entry;
        entry.method = info.method;
        entry.utf8Flag = (info.flags & 0x0800) != 0;
        if (file.open(QIODevice::ReadOnly)) {
            entry.content = file.readAll();
            file.close();
        }
        entries.insert(info.name, entry);
    }
    return entries;
}

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(42);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

class PackageArchiveTest : public ::testing::Test {
protected:
    PackageArchiveTest() : dialog(host) {}

    void UseSource(const QString& name)
    {
        dialog.m_strSourceFolder = tree.Path(QStringLiteral("data/") + name);
        dialog.m_strPackageFolder = tree.MakeFolder(QStringLiteral("out/Package/") + name);
    }

    QStringList ArchiveFolderEntries() const
    {
        return QDir(tree.Path(QStringLiteral("out/Archive")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempTree tree;
    ScriptedHost host;
    CFerroloDlg dialog;
};

TEST_F(PackageArchiveTest, ArchivesThePackageUnderItsNameWithEmptyFoldersAndLeftovers)
{
    UseSource(QStringLiteral("Plant"));
    const QByteArray large = RandomBytes(2 * 1024 * 1024 + 123);  // more than one chunk
    const QByteArray text = QByteArray("<SitesInfo/>\r\n").repeated(1000);
    tree.WriteFile(QStringLiteral("out/Package/Plant/SitesInfo.xml"), text);
    tree.WriteFile(QStringLiteral("out/Package/Plant/SWLocation.xml"), "<Registration/>");
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/tiles/t0.JPG"), large);
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/.hidden"), "h");
    tree.MakeFolder(QStringLiteral("out/Package/Plant/SharedData"));
    tree.WriteFile(QStringLiteral("out/Package/Earlier/old.txt"), "from an earlier run");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    EXPECT_EQ(dialog.m_strPackageFolder, tree.Path(QStringLiteral("out/Package")));
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{QStringLiteral("Plant.zpk")});

    const QMap<QString, Entry> entries = ReadArchive(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Earlier/"),
                                           QStringLiteral("Earlier/old.txt"),
                                           QStringLiteral("Plant/"),
                                           QStringLiteral("Plant/SWLocation.xml"),
                                           QStringLiteral("Plant/SharedData/"),
                                           QStringLiteral("Plant/SitesInfo.xml"),
                                           QStringLiteral("Plant/Unit1/"),
                                           QStringLiteral("Plant/Unit1/.hidden"),
                                           QStringLiteral("Plant/Unit1/tiles/"),
                                           QStringLiteral("Plant/Unit1/tiles/t0.JPG")}));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SitesInfo.xml")).content, text);
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/tiles/t0.JPG")).content, large);
    EXPECT_EQ(entries.value(QStringLiteral("Earlier/old.txt")).content, QByteArray("from an earlier run"));
    // Images do not shrink and are stored; text is deflated.
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/tiles/t0.JPG")).method, 0);
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SitesInfo.xml")).method, Z_DEFLATED);
    EXPECT_FALSE(entries.value(QStringLiteral("Plant/SitesInfo.xml")).utf8Flag);
}

TEST_F(PackageArchiveTest, ReplacesTheArchiveOfAnEarlierRun)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("out/Package/Plant/new.txt"), "new");
    tree.WriteFile(QStringLiteral("out/Archive/Plant.zpk"), "an archive of an earlier run");
    tree.WriteFile(QStringLiteral("out/Archive/Other.zpk"), "another source's archive");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    EXPECT_EQ(ArchiveFolderEntries(), (QStringList{QStringLiteral("Other.zpk"), QStringLiteral("Plant.zpk")}));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Other.zpk")), QByteArray("another source's archive"));
    const QMap<QString, Entry> entries = ReadArchive(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/new.txt")}));
}

TEST_F(PackageArchiveTest, KeepsNonAsciiNamesInTheArchiveAndItsEntries)
{
    const QString name = QString::fromUtf8("Pl\xc3\xa4nt \xe6\x9d\xb1");
    UseSource(name);
    tree.WriteFile(QStringLiteral("out/Package/") + name + QString::fromUtf8("/\xc3\x9cnit/a.txt"), "a");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{name + QStringLiteral(".zpk")});
    const QMap<QString, Entry> entries =
        ReadArchive(tree.Path(QStringLiteral("out/Archive/") + name + QStringLiteral(".zpk")));
    const QString file = name + QString::fromUtf8("/\xc3\x9cnit/a.txt");
    ASSERT_TRUE(entries.contains(file)) << entries.keys().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(entries.value(file).content, QByteArray("a"));
    EXPECT_TRUE(entries.value(file).utf8Flag);
}

TEST_F(PackageArchiveTest, FailureIsLoggedAsAnErrorAndLeavesNoHalfArchive)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("out/Package/Plant/a.txt"), "a");
    // A folder in the archive's place cannot be replaced by a file.
    tree.WriteFile(QStringLiteral("out/Archive/Plant.zpk/keep.txt"), "kept");

    EXPECT_FALSE(dialog.CreatePackageArchive());
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{QStringLiteral("Plant.zpk")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Plant.zpk/keep.txt")), QByteArray("kept"));
    EXPECT_EQ(dialog.m_arrLog, QStringList{QStringLiteral("Error: failed to save ")
                                           + tree.Path(QStringLiteral("out/Archive/Plant.zpk"))});
    EXPECT_EQ(dialog.m_nErrorCount, 1);
    // The pack log then lands in the package location, beside the Archive folder.
    EXPECT_EQ(dialog.m_strPackageFolder, tree.Path(QStringLiteral("out/Package")));
}

TEST_F(PackageArchiveTest, MissingPackageFolderGivesNoArchive)
{
    dialog.m_strSourceFolder = tree.Path(QStringLiteral("data/Plant"));
    dialog.m_strPackageFolder = tree.Path(QStringLiteral("out/Package/Plant"));

    EXPECT_FALSE(dialog.CreatePackageArchive());
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Archive")));
    EXPECT_EQ(dialog.m_nErrorCount, 1);
}

#ifdef Q_OS_UNIX
TEST_F(PackageArchiveTest, TakesLinkedFilesButNeverEntersLinkedFolders)
{
    UseSource(QStringLiteral("Plant"));
    const QString outside = tree.WriteFile(QStringLiteral("outside/secret.txt"), "outside");
    tree.WriteFile(QStringLiteral("out/Package/Plant/real.txt"), "linked content");
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("out/Package/Plant/real.txt")),
                            tree.Path(QStringLiteral("out/Package/Plant/link.txt"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")),
                            tree.Path(QStringLiteral("out/Package/Plant/outside"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("out/Package")),
                            tree.Path(QStringLiteral("out/Package/Plant/loop"))));
    Q_UNUSED(outside);

    ASSERT_TRUE(dialog.CreatePackageArchive());
    const QMap<QString, Entry> entries = ReadArchive(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/link.txt"),
                                           QStringLiteral("Plant/real.txt")}));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/link.txt")).content, QByteArray("linked content"));
}
#endif

} // namespace
