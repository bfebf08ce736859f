// The archive of a Global package: where it goes for a source and package folder, and what a
// real archive holds when read back with QuaZip and Python's zipfile, and how a failed or
// stopped write ends.
#include "global/PackageArchive.h"

#include "ArchiveReaders.h"
#include "pack/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/FileLinks.h"
#include "common/FileSizeLimit.h"
#include "common/RequiredTools.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <functional>
#include <vector>

#include <zlib.h>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// Where the archive goes

struct PlanRow {
    const char* name;
    // Handed in with each row instead of taken from the running system, so Windows and POSIX paths
    // are both checked on whichever platform runs the test.
    PathStyle style;
    QString source;
    QString package;
    QString topFolder;
    QString archiveFolder;
    QString archivePath;
};

// Needs no tree on disk: the plan is worked out from the two path strings and the style, and the
// folders named in the rows need not exist.
class PackageArchivePlanTest : public ::testing::TestWithParam<PlanRow> {};

TEST_P(PackageArchivePlanTest, PutsTheArchiveBesideThePackageFolder)
{
    const PlanRow& row = GetParam();
    const PackageArchivePlan plan = PlanPackageArchive(row.source, row.package, row.style);
    EXPECT_EQ(plan.topFolder, row.topFolder);
    EXPECT_EQ(plan.archiveFolder, row.archiveFolder);
    EXPECT_EQ(plan.archivePath, row.archivePath);
}

// With a named source the plan goes two levels up: /out/Package/Plant gives /out, then Archive and
// Plant.zpk below it. Without a name it goes up one level and the archive takes the name Package.
// Right below a root no separator is doubled, and in a Windows path the slashes given are kept
// while the added separators are backslashes.
INSTANTIATE_TEST_SUITE_P(
    Paths, PackageArchivePlanTest,
    ::testing::Values(
        PlanRow{"windows", PathStyle::Windows, QStringLiteral("D:\\Data\\Plant"),
                QStringLiteral("E:\\Out\\Package\\Plant"), QStringLiteral("Plant"),
                QStringLiteral("E:\\Out\\Archive"), QStringLiteral("E:\\Out\\Archive\\Plant.zpk")},
        PlanRow{"windows_drive_root_location", PathStyle::Windows, QStringLiteral("D:\\Data\\Plant"),
                QStringLiteral("E:\\Package\\Plant"), QStringLiteral("Plant"),
                QStringLiteral("E:\\Archive"), QStringLiteral("E:\\Archive\\Plant.zpk")},
        PlanRow{"windows_paths_with_slashes", PathStyle::Windows, QStringLiteral("D:/Data/Plant"),
                QStringLiteral("E:/Out/Package/Plant"), QStringLiteral("Plant"),
                QStringLiteral("E:/Out\\Archive"), QStringLiteral("E:/Out\\Archive\\Plant.zpk")},
        PlanRow{"posix", PathStyle::Posix, QStringLiteral("/data/Plant"),
                QStringLiteral("/out/Package/Plant"), QStringLiteral("Plant"),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Plant.zpk")},
        PlanRow{"posix_root_location", PathStyle::Posix, QStringLiteral("/data/Plant"),
                QStringLiteral("/Package/Plant"), QStringLiteral("Plant"),
                QStringLiteral("/Archive"), QStringLiteral("/Archive/Plant.zpk")},
        PlanRow{"posix_source_right_below_the_root", PathStyle::Posix, QStringLiteral("/Plant"),
                QStringLiteral("/out/Package/Plant"), QStringLiteral("Plant"),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Plant.zpk")},
        // A source without a name part has the package folder <location>/Package, whose
        // content is archived at the top.
        PlanRow{"source_without_name_part", PathStyle::Posix, QStringLiteral("Plant"),
                QStringLiteral("/out/Package"), QString(),
                QStringLiteral("/out/Archive"), QStringLiteral("/out/Archive/Package.zpk")},
        PlanRow{"windows_source_without_drive", PathStyle::Windows, QStringLiteral("\\Plant"),
                QStringLiteral("E:\\Out\\Package"), QString(),
                QStringLiteral("E:\\Out\\Archive"), QStringLiteral("E:\\Out\\Archive\\Package.zpk")},
        PlanRow{"non_ascii_name", PathStyle::Posix, QString::fromUtf8("/data/Pl\xc3\xa4nt"),
                QString::fromUtf8("/out/Package/Pl\xc3\xa4nt"), QString::fromUtf8("Pl\xc3\xa4nt"),
                QStringLiteral("/out/Archive"), QString::fromUtf8("/out/Archive/Pl\xc3\xa4nt.zpk")}),
    [](const ::testing::TestParamInfo<PlanRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The archive read back

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes in each run, which the full-disk test relies on when it
    // measures an archive and then writes it again. Such bytes do not deflate, so the archive
    // grows about as fast as the input.
    QRandomGenerator generator(42);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A host whose user asks to stop once the archive has taken in `stopAfter` bytes.
class StoppingHost : public ScriptedHost {
public:
    // The reported value is a running total, so it is assigned and not added. Work of other phases
    // is ignored, so the data copy before the archive cannot set off the stop.
    void ReportWork(const WorkProgress& work) override
    {
        if (work.phase == WorkPhase::Archiving)
            archived = work.done;
    }
    bool StopRequested() const override { return archived >= stopAfter; }

    // The default is the largest 64-bit value, which archived does not reach, so tests that leave
    // it alone run to the end. Zero would ask for a stop from the first question on.
    quint64 stopAfter = ~quint64(0);
    quint64 archived = 0;
};

class PackageArchiveTest : public ::testing::Test {
protected:
    PackageArchiveTest() : dialog(host) {}

    // Creates the package folder but merely names the source folder. Tests that archive from the
    // package alone need no source; those that go through CopySiteData write files below data/
    // first.
    void UseSource(const QString& name)
    {
        dialog.m_strSourceFolder = tree.Path(QStringLiteral("data/") + name);
        dialog.m_strPackageFolder = tree.MakeFolder(QStringLiteral("out/Package/") + name);
    }

    // Hidden entries are included so that no leftover of any name escapes the checks. A missing
    // folder gives an empty list, so an empty result does not tell whether the folder was created.
    QStringList ArchiveFolderEntries() const
    {
        return QDir(tree.Path(QStringLiteral("out/Archive")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The dialog is constructed with host, so host has to stand before it and is destroyed after
    // it.
    TempTree tree;
    StoppingHost host;
    CFerroloDlg dialog;
};

TEST_F(PackageArchiveTest, ArchivesThePackageUnderItsNameWithEmptyFoldersAndNothingBesideIt)
{
    UseSource(QStringLiteral("Plant"));
    // The odd 123 bytes leave a last chunk that is not full, which would show a writer that drops
    // or pads the end.
    const QByteArray large = RandomBytes(2 * 1024 * 1024 + 123);  // more than one chunk
    const QByteArray text = QByteArray("<SitesInfo/>\r\n").repeated(1000);
    tree.WriteFile(QStringLiteral("out/Package/Plant/SitesInfo.xml"), text);
    tree.WriteFile(QStringLiteral("out/Package/Plant/SWLocation.xml"), "<Registration/>");
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/tiles/t0.JPG"), large);
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/.hidden"), "h");
    // A folder with nothing in it is not implied by the path of any file, so it needs an entry of
    // its own, spelled with a closing slash in the list below.
    tree.MakeFolder(QStringLiteral("out/Package/Plant/SharedData"));
    tree.WriteFile(QStringLiteral("out/Package/Earlier/old.txt"), "from an earlier run");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    // The package folder keeps its meaning to the end of the run.
    EXPECT_EQ(dialog.m_strPackageFolder, tree.Path(QStringLiteral("out/Package/Plant")));
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{QStringLiteral("Plant.zpk")});

    // The map sorts its keys, so this checks which entries exist and not their order in the
    // archive. SWLocation.xml comes before SharedData/ because upper-case letters sort before
    // lower-case ones.
    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    // What an earlier run left beside the package folder is neither archived nor deleted.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"),
                                           QStringLiteral("Plant/SWLocation.xml"),
                                           QStringLiteral("Plant/SharedData/"),
                                           QStringLiteral("Plant/SitesInfo.xml"),
                                           QStringLiteral("Plant/Unit1/"),
                                           QStringLiteral("Plant/Unit1/.hidden"),
                                           QStringLiteral("Plant/Unit1/tiles/"),
                                           QStringLiteral("Plant/Unit1/tiles/t0.JPG")}));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SitesInfo.xml")).content, text);
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/tiles/t0.JPG")).content, large);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Package/Earlier/old.txt")), QByteArray("from an earlier run"));
    // Images do not shrink and are stored; text is deflated.
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/tiles/t0.JPG")).method, 0);
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SitesInfo.xml")).method, Z_DEFLATED);
    // The name is plain ASCII and reads the same either way, so the entry does not carry the UTF-8
    // flag. Names with other letters are checked in tests further down.
    EXPECT_FALSE(entries.value(QStringLiteral("Plant/SitesInfo.xml")).utf8Flag);
}

// A Global run writes only what it rewrites into the package folder; the archive takes the
// rest from the source as the data copy listed it, and what the run wrote wins.
TEST_F(PackageArchiveTest, TakesListedFilesFromTheSourceAndWhatTheRunWroteFromThePackage)
{
    UseSource(QStringLiteral("Plant"));
    const QByteArray tile = RandomBytes(3 * 1024 * 1024 + 5);  // read in several blocks
    tree.WriteFile(QStringLiteral("data/Plant/Unit1/CubeMapMeta.xml"), "<Meta>source</Meta>");
    tree.WriteFile(QStringLiteral("data/Plant/Unit1/Cubes/t_512.dat"), tile);
    tree.WriteFile(QStringLiteral("data/Plant/Unit1/notes.txt"), "notes");
    tree.MakeFolder(QStringLiteral("data/Plant/Unit1/Empty"));
    // Has to be set before CopySiteData: in a Global run the copy lists the files of the source
    // instead of copying them, and CreatePackageArchive later reads them from there.
    dialog.m_bGlobal = true;
    ASSERT_TRUE(dialog.CopySiteData(dialog.m_strSourceFolder, dialog.m_strPackageFolder, false));
    // Makes sure that the tile really is absent from the package folder. Otherwise the archive
    // could take it from there, and the test would say nothing about reading from the source.
    ASSERT_FALSE(tree.Exists(QStringLiteral("out/Package/Plant/Unit1/Cubes/t_512.dat")));
    // The same relative path now exists in the source and in the package folder with different
    // content. The archive must hold one entry for it, with the rewritten text.
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/CubeMapMeta.xml"), "<Meta>rewritten</Meta>");
    tree.WriteFile(QStringLiteral("out/Package/Plant/SitesInfo.xml"), "<maps/>");
    tree.WriteFile(QStringLiteral("out/Package/Plant/SharedData/a.pdf"), "pdf");

    ASSERT_TRUE(dialog.CreatePackageArchive());

    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"),
                                           QStringLiteral("Plant/SharedData/"),
                                           QStringLiteral("Plant/SharedData/a.pdf"),
                                           QStringLiteral("Plant/SitesInfo.xml"),
                                           QStringLiteral("Plant/Unit1/"),
                                           QStringLiteral("Plant/Unit1/CubeMapMeta.xml"),
                                           QStringLiteral("Plant/Unit1/Cubes/"),
                                           QStringLiteral("Plant/Unit1/Cubes/t_512.dat"),
                                           QStringLiteral("Plant/Unit1/Empty/"),
                                           QStringLiteral("Plant/Unit1/notes.txt")}));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/Cubes/t_512.dat")).content, tile);
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/CubeMapMeta.xml")).content, QByteArray("<Meta>rewritten</Meta>"));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/Unit1/notes.txt")).content, QByteArray("notes"));
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty()) << dialog.m_log.Lines().join(QLatin1Char('\n')).toStdString();
}

// What else <location>/Package holds: another source's folder that a killed run left, the
// user's own files, links. None of it reaches the recipient, none of it is read or told
// about, and none of it is deleted.
struct BesideRow {
    const char* name;
    QString path;  // below out/Package
    // Called after the data copy and before the archive is written. The rows with links use the
    // path they are handed; the rows with files write the same place through the tree. An ASSERT
    // that fails inside leaves just the callable, and the last check of the test then finds the
    // path missing.
    std::function<void(TempTree&, const QString& path)> arrange;
};

class NothingBesideThePackageTest : public PackageArchiveTest,
                                    public ::testing::WithParamInterface<BesideRow> {};

TEST_P(NothingBesideThePackageTest, IsArchived)
{
    REQUIRE_TOOLS("python3");
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("data/Plant/Unit1/a.txt"), "a");
    dialog.m_bGlobal = true;
    ASSERT_TRUE(dialog.CopySiteData(dialog.m_strSourceFolder, dialog.m_strPackageFolder, false));
    tree.WriteFile(QStringLiteral("out/Package/Plant/SitesInfo.xml"), "<maps/>");
    const QString beside = tree.Path(QStringLiteral("out/Package/") + GetParam().path);
    GetParam().arrange(tree, beside);

    ASSERT_TRUE(dialog.CreatePackageArchive());

    const PythonListing python = ReadWithPython(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(python.readable);
    // A vector keeps the order and any duplicates of the archive, which a map would hide. The
    // listed files of the source come first, and the file the run wrote itself follows.
    std::vector<QByteArray> names;
    for (const PythonEntry& entry : python.entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<QByteArray>{"Plant/", "Plant/Unit1/", "Plant/Unit1/a.txt",
                                              "Plant/SitesInfo.xml"}));
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty()) << dialog.m_log.Lines().join(QLatin1Char('\n')).toStdString();
    // IsLink is asked first because QFileInfo::exists follows links and says false for one that
    // points nowhere, although the link itself is still there.
    EXPECT_TRUE(IsLink(beside) || QFileInfo::exists(beside)) << beside.toStdString();
}

// Plant2 begins with the package's own name, so a comparison of paths without a separator would
// take it for part of Plant. The link to the private folder leads out of the output altogether,
// and following it would bring in files from elsewhere on the disk.
INSTANTIATE_TEST_SUITE_P(
    Content, NothingBesideThePackageTest,
    ::testing::Values(
        BesideRow{"another_sources_folder", QStringLiteral("Other/Unit1/CubeMapMeta.xml"),
                  [](TempTree& t, const QString&) {
                      t.WriteFile(QStringLiteral("out/Package/Other/Unit1/CubeMapMeta.xml"), "client B");
                  }},
        BesideRow{"the_users_own_folder", QStringLiteral("MyNotes/p.txt"),
                  [](TempTree& t, const QString&) {
                      t.WriteFile(QStringLiteral("out/Package/MyNotes/p.txt"), "private");
                  }},
        BesideRow{"a_loose_file", QStringLiteral("readme.txt"),
                  [](TempTree& t, const QString&) {
                      t.WriteFile(QStringLiteral("out/Package/readme.txt"), "readme");
                  }},
        BesideRow{"a_folder_named_like_the_package_and_more", QStringLiteral("Plant2/x.txt"),
                  [](TempTree& t, const QString&) {
                      t.WriteFile(QStringLiteral("out/Package/Plant2/x.txt"), "x");
                  }},
        BesideRow{"a_link_to_a_private_folder", QStringLiteral("keys"),
                  [](TempTree& t, const QString& path) {
                      t.WriteFile(QStringLiteral("private/id_rsa"), "secret");
                      ASSERT_TRUE(MakeLink(t.Path(QStringLiteral("private")), path));
                  }},
        // Today's walk would tell about it with a "left out" line.
        BesideRow{"a_link_that_points_nowhere", QStringLiteral("gone"),
                  [](TempTree& t, const QString& path) {
                      ASSERT_TRUE(MakeLink(t.Path(QStringLiteral("nowhere")), path));
                  }}),
    [](const ::testing::TestParamInfo<BesideRow>& info) { return std::string(info.param.name); });

TEST_F(PackageArchiveTest, StoresWhatDoesNotShrinkAndDeflatesTheRest)
{
    REQUIRE_TOOLS("python3");
    UseSource(QStringLiteral("Plant"));
    // Three ways to be stored meet here. The .xyz file is of no known type and is stored because
    // deflating does not make it smaller; map.PNG and tiles.Dat hold text that would shrink well
    // but are stored by their type, whatever the case of the extension; notes.txt is deflated.
    const QByteArray noise = RandomBytes(300000);
    const QByteArray text = QByteArray("<Site name=\"Unit\"/>\r\n").repeated(5000);
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/tile.xyz"), noise);  // an unknown tile type
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/notes.txt"), text);
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/map.PNG"), text);  // stored by its type
    tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/tiles.Dat"), text);

    ASSERT_TRUE(dialog.CreatePackageArchive());
    const PythonListing python = ReadWithPython(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(python.readable);
    QMap<QByteArray, int> methods;
    for (const PythonEntry& entry : python.entries)
        methods.insert(entry.name, entry.method);
    // A method of 0 means stored, which also holds for folders since they have no content.
    EXPECT_EQ(methods, (QMap<QByteArray, int>{{"Plant/", 0},
                                              {"Plant/Unit1/", 0},
                                              {"Plant/Unit1/map.PNG", 0},
                                              {"Plant/Unit1/notes.txt", Z_DEFLATED},
                                              {"Plant/Unit1/tile.xyz", 0},
                                              {"Plant/Unit1/tiles.Dat", 0}}));
    // Counted in the archive's order, with the two folders first: Plant/, Unit1/, map.PNG,
    // notes.txt, tile.xyz. A file added to the test with a name that sorts earlier would move this
    // index.
    EXPECT_EQ(python.entries[4].sha256, Sha256Hex(noise));
}

#ifdef Q_OS_UNIX
TEST_F(PackageArchiveTest, EntriesCarryTheTimesOfTheirFilesAndPlainPermissions)
{
    REQUIRE_TOOLS("python3");
    UseSource(QStringLiteral("Plant"));
    const QString script = tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/run.sh"), "#!/bin/sh\n");
    const QString image = tree.WriteFile(QStringLiteral("out/Package/Plant/Unit1/a.jpg"), RandomBytes(1000));
    const QString unit = tree.Path(QStringLiteral("out/Package/Plant/Unit1"));
    // Each row holds a path, its modification time, its mode on disk and the mode expected in the
    // archive. 0750 becomes 0755 because the script may be run, 0604 becomes 0644, and the
    // folder's 0710 becomes 0755.
    const struct {
        QString path;
        time_t modified;
        mode_t mode;
        mode_t archived;
    } files[] = {{script, 1600000002, 0750, 0755}, {image, 1500000000, 0604, 0644},
                 {unit, 1400000000, 0710, 0755}};
    for (const auto& file : files) {
        const QByteArray path = QFile::encodeName(file.path);
        ASSERT_EQ(::chmod(path.constData(), file.mode), 0);
        // The two values are the access and the modification time. The seconds are even because
        // the classic time field of a zip entry counts in steps of two seconds and could not hold
        // an odd one.
        const timeval times[2] = {{file.modified, 0}, {file.modified, 0}};
        ASSERT_EQ(::utimes(path.constData(), times), 0);
    }

    ASSERT_TRUE(dialog.CreatePackageArchive());
    ::chmod(QFile::encodeName(unit).constData(), 0755);  // so that the tree can be removed
    const PythonListing python = ReadWithPython(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(python.readable);
    // Four entries: the two folders Plant/ and Plant/Unit1/ and the two files.
    ASSERT_EQ(python.entries.size(), 4u);
    // Has to keep the order of files above, since one index runs through both. The folder is
    // spelled with a closing slash, as in the archive.
    const QByteArray names[] = {"Plant/Unit1/run.sh", "Plant/Unit1/a.jpg", "Plant/Unit1/"};
    for (size_t i = 0; i < 3; ++i) {
        const auto entry = std::find_if(python.entries.begin(), python.entries.end(),
                                        [&](const PythonEntry& e) { return e.name == names[i]; });
        ASSERT_NE(entry, python.entries.end()) << names[i].constData();
        // The mask drops the file type and keeps the permissions together with the set-ID and
        // sticky bits, so one of those left in would fail the comparison.
        EXPECT_EQ(entry->mode & 07777, files[i].archived) << names[i].constData();
        // The expected text is in local time because the classic zip time carries no time zone and
        // is read back as local time.
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(files[i].modified).toLocalTime();
        EXPECT_EQ(entry->localTime.toStdString(),
                  modified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString())
            << names[i].constData();
    }
}

// Whatever the disk says, an entry unpacks as a plain file or folder: no set-user-ID,
// set-group-ID or sticky bit and nothing writable by all reaches the recipient. Each case is
// taken once from the source (through the list of a Global run) and once as a file the run
// wrote into the package folder.
struct ModeRow {
    const char* name;
    bool folder;
    mode_t onDisk;
    quint32 archived;  // type and permission bits of the entry
};

class PlainModeTest : public PackageArchiveTest, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(PlainModeTest, ReachesTheArchive)
{
    REQUIRE_TOOLS("python3");
    const ModeRow& row = GetParam();
    UseSource(QStringLiteral("Plant"));
    // The first path reaches the archive through the list of the data copy, the second from the
    // package folder itself. Both ways have to arrive at the same mode.
    const QStringList paths{QStringLiteral("data/Plant/Unit1/entry"), QStringLiteral("out/Package/Plant/Own/entry")};
    for (const QString& path : paths) {
        if (row.folder)
            tree.WriteFile(path + QStringLiteral("/inside.txt"), "inside");
        else
            tree.WriteFile(path, "#!/bin/sh\n");
    }
    for (const QString& path : paths)
        ASSERT_EQ(::chmod(QFile::encodeName(tree.Path(path)).constData(), row.onDisk), 0);
    dialog.m_bGlobal = true;
    ASSERT_TRUE(dialog.CopySiteData(dialog.m_strSourceFolder, dialog.m_strPackageFolder, false));

    ASSERT_TRUE(dialog.CreatePackageArchive());

    const PythonListing python = ReadWithPython(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(python.readable);
    QMap<QByteArray, quint32> modes;
    for (const PythonEntry& entry : python.entries)
        modes.insert(entry.name, entry.mode);
    for (const QByteArray& name : {QByteArray("Plant/Unit1/entry"), QByteArray("Plant/Own/entry")}) {
        const QByteArray entryName = row.folder ? name + '/' : name;
        // Checked first because value() gives 0 for a missing name, which would read as a wrong
        // mode instead of a missing entry.
        ASSERT_TRUE(modes.contains(entryName)) << entryName.constData();
        EXPECT_EQ(modes.value(entryName), row.archived) << entryName.constData();
    }
    // Goes over all entries, so the folders above the tested one are covered too. 07022 joins the
    // set-ID and sticky bits (07000) with the write bits of group and others (022).
    for (auto mode = modes.cbegin(); mode != modes.cend(); ++mode)
        EXPECT_EQ(mode.value() & 07022, 0u) << mode.key().constData();
}

// The expected values include the type: 0100000 for a regular file and 040000 for a folder. A file
// becomes 0755 if someone may run it, even if that is just the group as in 0610, and 0644
// otherwise. Folders become 0755, however narrow or wide they were.
INSTANTIATE_TEST_SUITE_P(
    Modes, PlainModeTest,
    ::testing::Values(ModeRow{"setuid_program", false, 04755, 0100755},
                      ModeRow{"setgid_program", false, 02711, 0100755},
                      ModeRow{"writable_by_all", false, 0666, 0100644},
                      ModeRow{"owner_only", false, 0600, 0100644},
                      ModeRow{"group_may_run_it", false, 0610, 0100755},
                      ModeRow{"sticky_folder_writable_by_all", true, 01777, 040755},
                      ModeRow{"owner_only_folder", true, 0700, 040755},
                      ModeRow{"setgid_folder", true, 02770, 040755}),
    [](const ::testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

TEST_F(PackageArchiveTest, NamesThatAreNotUtf8AreArchivedUnderTheirOwnBytes)
{
    REQUIRE_TOOLS("python3");
    UseSource(QStringLiteral("Plant"));
    // The names are put together as raw bytes and opened with fopen, because the lone byte E9 is
    // not valid UTF-8 and would not survive the way through a QString.
    const std::string folder = QFile::encodeName(tree.MakeFolder(QStringLiteral("out/Package/Plant"))).toStdString();
    for (const char* name : {"/caf\xe9.txt", "/caf\xc3\xa9.txt"}) {
        QFile file;
        ASSERT_TRUE(file.open(::fopen((folder + name).c_str(), "w"), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        // Each file holds its own name, including the leading slash, so the hashes below tell
        // which content landed under which entry.
        file.write(name);
    }

    ASSERT_TRUE(dialog.CreatePackageArchive());
    const PythonListing python = ReadWithPython(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(python.readable);
    ASSERT_EQ(python.entries.size(), 3u);
    // The name with C3 comes before the one with E9 in byte order. The valid UTF-8 name carries
    // the flag; the other keeps its byte and has to go without, since the flag would promise UTF-8
    // to whoever unpacks it.
    EXPECT_EQ(python.entries[1].name, QByteArray("Plant/caf\xc3\xa9.txt"));
    EXPECT_TRUE(python.entries[1].utf8Flag);
    EXPECT_EQ(python.entries[1].sha256, Sha256Hex("/caf\xc3\xa9.txt"));
    EXPECT_EQ(python.entries[2].name, QByteArray("Plant/caf\xe9.txt"));
    EXPECT_FALSE(python.entries[2].utf8Flag);
    EXPECT_EQ(python.entries[2].sha256, Sha256Hex("/caf\xe9.txt"));
}
#endif

// The archive of an earlier run is replaced, and what a killed run left half written is gone.
TEST_F(PackageArchiveTest, ReplacesTheArchiveOfAnEarlierRun)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("out/Package/Plant/new.txt"), "new");
    tree.WriteFile(QStringLiteral("out/Archive/Plant.zpk"), "an archive of an earlier run");
    // Has the form of a temporary name of this very archive, the final name followed by .part- and
    // more, so the run may clear it away. The file with the same ending that belongs to Other.zpk
    // has to stay, as another source's run may own it.
    tree.WriteFile(QStringLiteral("out/Archive/Plant.zpk.part-0123456789ab"), "PK half written");
    tree.WriteFile(QStringLiteral("out/Archive/Other.zpk"), "another source's archive");
    tree.WriteFile(QStringLiteral("out/Archive/Other.zpk.part-0123456789ab"), "another source's");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    EXPECT_EQ(ArchiveFolderEntries(), (QStringList{QStringLiteral("Other.zpk"),
                                                   QStringLiteral("Other.zpk.part-0123456789ab"),
                                                   QStringLiteral("Plant.zpk")}));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Other.zpk")), QByteArray("another source's archive"));
    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/new.txt")}));
}

TEST_F(PackageArchiveTest, KeepsNonAsciiNamesInTheArchiveAndItsEntries)
{
    // Holds a letter from Latin-1 and one from far outside it, so a conversion through an 8-bit
    // encoding would lose the second. The name is used for the package folder, the archive file
    // and the top entry alike.
    const QString name = QString::fromUtf8("Pl\xc3\xa4nt \xe6\x9d\xb1");
    UseSource(name);
    tree.WriteFile(QStringLiteral("out/Package/") + name + QString::fromUtf8("/\xc3\x9cnit/a.txt"), "a");

    ASSERT_TRUE(dialog.CreatePackageArchive());
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{name + QStringLiteral(".zpk")});
    const QMap<QString, QuaZipEntry> entries =
        ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/") + name + QStringLiteral(".zpk")));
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
    // The name in the list is the folder that was there before. The archive had been written
    // completely under its temporary name, and that file has to be gone after the failed rename.
    EXPECT_EQ(ArchiveFolderEntries(), QStringList{QStringLiteral("Plant.zpk")});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Archive/Plant.zpk/keep.txt")), QByteArray("kept"));
    // The finished archive could not take its name: the reason follows the line.
    const QString archive = tree.Path(QStringLiteral("out/Archive/Plant.zpk"));
    // An assertion and not an expectation, because first() may not be called on an empty list.
    ASSERT_EQ(dialog.m_log.Lines().size(), 1);
    const QString line = dialog.m_log.Lines().first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Error: failed to save ") + archive
                                + QStringLiteral(": cannot rename ") + archive + QStringLiteral(".part-")))
        << line.toStdString();
    // The system's text for renaming a file onto a folder. It shows that the reason comes from the
    // rename itself and not from a later clean-up.
    EXPECT_TRUE(line.endsWith(QStringLiteral(": Is a directory"))) << line.toStdString();
    EXPECT_EQ(dialog.m_log.ErrorCount(), 1);
}

TEST_F(PackageArchiveTest, StopEndsTheArchiveWithoutAnErrorLineAndLeavesNothing)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("out/Package/Plant/big.bin"), RandomBytes(3 * 1024 * 1024));
    // A third of the file. The writer reports its progress while it works through big.bin and asks
    // for a stop in between, so the request falls in the middle of an entry.
    host.stopAfter = 1024 * 1024;

    EXPECT_FALSE(dialog.CreatePackageArchive());
    // Progress that had reached the full size would mean that the stop was noticed after all the
    // work was done.
    EXPECT_LT(host.archived, quint64(3 * 1024 * 1024));
    EXPECT_TRUE(ArchiveFolderEntries().isEmpty()) << ArchiveFolderEntries().join(QLatin1Char('|')).toStdString();
    // A stop returns false just like a failure, and the empty log is what tells the two apart.
    EXPECT_TRUE(dialog.m_log.Lines().isEmpty());
}

#ifdef Q_OS_UNIX
// A full disk, played by a file-size limit in a child process.
struct FullDiskRow {
    const char* rowName;
    qint64 bytesShort;  // the limit lies this many bytes before the archive's end
};

// Works with sizes relative to the finished archive, so the place of the failure stays the same if
// the format adds or drops some bytes.
class PackageArchiveFullDiskTest : public PackageArchiveTest,
                                   public ::testing::WithParamInterface<FullDiskRow> {};

TEST_P(PackageArchiveFullDiskTest, LogsTheFailureAndLeavesNoArchive)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("out/Package/Plant/big.bin"), RandomBytes(3 * 1024 * 1024));
    tree.WriteFile(QStringLiteral("out/Package/Plant/SitesInfo.xml"), "<SitesInfo/>");
    const QString archive = tree.Path(QStringLiteral("out/Archive/Plant.zpk"));
    // A first run without a limit measures the archive. The content is the same each time, so the
    // second run needs the same size and its limit can be placed to the byte.
    ASSERT_TRUE(dialog.CreatePackageArchive());
    const qint64 fullSize = QFileInfo(archive).size();
    // Removed so that the limited run starts without an earlier archive, and an empty folder at
    // the end means that nothing at all was left.
    ASSERT_TRUE(QFile::remove(archive));
    dialog.m_strPackageFolder = tree.Path(QStringLiteral("out/Package/Plant"));

    // Runs in a child process, so the results travel back as an exit number; an expectation that
    // failed in there would not reach this process. The limit holds for each file by itself, and
    // the growing temporary archive is the one that meets it.
    const int result = RunWithFileSizeLimit(std::uint64_t(fullSize - GetParam().bytesShort), [&] {
        if (dialog.CreatePackageArchive())
            return 11;
        // The line names the archive, then the file the writer could not write and why.
        const QStringList lines = dialog.m_log.Lines();
        // The number of lines is tested first, so first() is not called on an empty list.
        if (lines.size() != 1
            || !lines.first().startsWith(QStringLiteral("Error: failed to save ") + archive
                                         + QStringLiteral(": cannot write ") + archive
                                         + QStringLiteral(".part-"))
            || !lines.first().endsWith(QStringLiteral(": File too large")))
            return 12;
        return ArchiveFolderEntries().isEmpty() ? 0 : 13;
    });
    // -1: no limit could be set; 11: reported success; 12: not logged; 13: a partial file stayed.
    EXPECT_EQ(result, 0);
    // Asked again in the parent, after the child has ended, to see what really stayed on the disk.
    EXPECT_TRUE(ArchiveFolderEntries().isEmpty());
}

// One byte short lets all but the very end through, so the failure comes while the closing part of
// the zip is written, after the entries. Two MiB short of an archive of a little over three stops
// it about one MiB in, inside big.bin.
INSTANTIATE_TEST_SUITE_P(
    Limits, PackageArchiveFullDiskTest,
    ::testing::Values(FullDiskRow{"at_the_last_write", 1}, FullDiskRow{"inside_a_large_file", 2 * 1024 * 1024}),
    [](const ::testing::TestParamInfo<FullDiskRow>& info) { return std::string(info.param.rowName); });

TEST_F(PackageArchiveTest, UnreadableFileOrFolderIsLeftOutWithAWarning)
{
    // Permissions do not keep root from reading, so nothing would be left out and the warnings
    // would be missing.
    if (RunsAsRoot())
        GTEST_SKIP() << "root reads every file";
    UseSource(QStringLiteral("Plant"));
    const QString locked = tree.WriteFile(QStringLiteral("out/Package/Plant/locked.txt"), "locked");
    tree.WriteFile(QStringLiteral("out/Package/Plant/Tiles/t_512.dat"), "tile");
    tree.WriteFile(QStringLiteral("out/Package/Plant/kept.txt"), "kept");
    // Leaves just the owner's right to write, so the file can be found in its folder but not
    // opened for reading. The folder below gets the same treatment and cannot be listed.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const QString tiles = tree.Path(QStringLiteral("out/Package/Plant/Tiles"));
    ASSERT_TRUE(QFile::setPermissions(tiles, QFileDevice::WriteOwner));

    // The result is kept and checked later, because a failing ASSERT here would leave the test
    // before the folder gets its rights back, and the tree could not be removed.
    const bool archived = dialog.CreatePackageArchive();
    QFile::setPermissions(tiles, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_TRUE(archived);
    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    // The unreadable folder has no entry either, not even as an empty one, so the archive does not
    // present it as a folder without content.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/kept.txt")}));
    const QString denied = QStringLiteral(": cannot be read: Permission denied");
    EXPECT_EQ(dialog.m_log.Lines(), (QStringList{QStringLiteral("Warning: left out ") + tiles + denied,
                                            QStringLiteral("Warning: left out ") + locked + denied}));
    EXPECT_EQ(dialog.m_log.WarningCount(), 2);
    EXPECT_EQ(dialog.m_log.ErrorCount(), 0);
}
// A listed file that cannot be read when the archive is written is left out with a warning
// naming it in the source, and the run's counts no longer include it.
TEST_F(PackageArchiveTest, ListedFileUnreadableAtTheEndIsLeftOutAndUncounted)
{
    if (RunsAsRoot())
        GTEST_SKIP() << "root reads every file";
    UseSource(QStringLiteral("Plant"));
    const QString locked = tree.WriteFile(QStringLiteral("data/Plant/Unit1/locked.txt"), "locked");
    tree.WriteFile(QStringLiteral("data/Plant/Unit1/kept.txt"), "kept");
    // As in the other Global tests this comes before the copy, which then lists both files and
    // counts them although it copies neither.
    dialog.m_bGlobal = true;
    ASSERT_TRUE(dialog.CopySiteData(dialog.m_strSourceFolder, dialog.m_strPackageFolder, true));
    EXPECT_EQ(dialog.m_nCopiedFileCount, 2u);
    // The rights are taken away after the listing, so the file looks fine to the copy and fails
    // when the archive reads it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));

    ASSERT_TRUE(dialog.CreatePackageArchive());

    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/Unit1/"),
                                           QStringLiteral("Plant/Unit1/kept.txt")}));
    EXPECT_EQ(dialog.m_log.Lines(), QStringList{QStringLiteral("Warning: left out ") + locked
                                           + QStringLiteral(": cannot be read: Permission denied")});
    // Both counts are put right: two files of 6 and 4 bytes were listed, and after "locked" is
    // left out one file with the 4 bytes of "kept" remains.
    EXPECT_EQ(dialog.m_nCopiedFileCount, 1u);
    EXPECT_EQ(dialog.m_nCopiedByteCount, 4u);
}

#endif

TEST_F(PackageArchiveTest, MissingPackageFolderGivesNoArchive)
{
    // Sets both paths by hand because UseSource would create the package folder, whose absence is
    // the point here.
    dialog.m_strSourceFolder = tree.Path(QStringLiteral("data/Plant"));
    dialog.m_strPackageFolder = tree.Path(QStringLiteral("out/Package/Plant"));

    EXPECT_FALSE(dialog.CreatePackageArchive());
    // The failure comes before the archive folder is made, so a run without a package leaves no
    // empty folder behind.
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Archive")));
    EXPECT_EQ(dialog.m_log.ErrorCount(), 1);
}

#ifdef Q_OS_UNIX
TEST_F(PackageArchiveTest, TakesLinksAsTheirContentAndLeavesOutLoops)
{
    UseSource(QStringLiteral("Plant"));
    tree.WriteFile(QStringLiteral("outside/secret.txt"), "outside");
    tree.WriteFile(QStringLiteral("out/Package/Plant/real.txt"), "linked content");
    // QFile::link takes the target first and the new link second.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("out/Package/Plant/real.txt")),
                            tree.Path(QStringLiteral("out/Package/Plant/link.txt"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")),
                            tree.Path(QStringLiteral("out/Package/Plant/outside"))));
    // Points to the parent of the package folder. Following it would reach Plant again, with the
    // same link inside, and the walk would not end.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("out/Package")),
                            tree.Path(QStringLiteral("out/Package/Plant/loop"))));

    ASSERT_TRUE(dialog.CreatePackageArchive());
    const QMap<QString, QuaZipEntry> entries = ReadWithQuaZip(tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    // The linked file and the linked folder appear as a plain file and a plain folder, even though
    // the folder lies outside the package. The loop has no entry.
    EXPECT_EQ(entries.keys(), (QStringList{QStringLiteral("Plant/"), QStringLiteral("Plant/link.txt"),
                                           QStringLiteral("Plant/outside/"),
                                           QStringLiteral("Plant/outside/secret.txt"),
                                           QStringLiteral("Plant/real.txt")}));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/link.txt")).content, QByteArray("linked content"));
    EXPECT_EQ(entries.value(QStringLiteral("Plant/outside/secret.txt")).content, QByteArray("outside"));
    // The whole log is compared: the two links that were followed are not mentioned, and the loop
    // costs one warning while the archive still succeeds.
    EXPECT_EQ(dialog.m_log.Lines(), QStringList{QStringLiteral("Warning: left out ")
                                           + tree.Path(QStringLiteral("out/Package/Plant/loop"))
                                           + QStringLiteral(": a link that leads back into its own folder")});
}
#endif

} // namespace
