// A Global archive is unpacked on Windows by its entry names: a name Windows cannot hold (a
// backslash reads as a separator there, so a name can climb out of the folder it is unpacked
// into) is left out of it with a warning, whatever else the archive holds. The names are
// checked as the raw bytes the archive stores.
#include "ArchiveReaders.h"

#include "pack/FerroloDlg.h"
#include "common/RequiredTools.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "platform/NativePath.h"
#include "platform/PathRules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN

namespace {

// Packs <tree>/Plant with the Global command into <tree>/Out: the entry names of the archive
// as it stores them, empty when the run or the reading failed.
QList<QByteArray> PackAndListArchive(TempTree& tree, CFerroloDlg& run, ScriptedHost& host)
{
    host.sourceField = tree.Path(QStringLiteral("Plant"));
    host.packageField = tree.MakeFolder(QStringLiteral("Out"));
    run.OnPrepareGlobal();
    QList<QByteArray> names;
    if (run.m_runOutcome != RunOutcome::Completed)
        return names;
    const PythonListing archive = ReadWithPython(run.m_strResultPath, false);
    for (const PythonEntry& entry : archive.entries)
        names.append(entry.name);
    return names;
}

struct ArchiveNameRow {
    const char* name;
    QByteArray entry;  // below the site folder Unit1, in the file system's bytes
    bool archived;
};

class WindowsNamesArchiveTest : public ::testing::TestWithParam<ArchiveNameRow> {};

TEST_P(WindowsNamesArchiveTest, NameWindowsCannotHoldNeverBecomesAnEntry)
{
    REQUIRE_TOOLS("python3");
    const ArchiveNameRow& row = GetParam();
    TempTree tree;
    const QString source = tree.WriteSite(QStringLiteral("Plant/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("Plant/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("Plant/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("Plant/Unit1/ok.txt"), "ok");
    // The entry is a file, or a folder with a file in it when it ends in '/'; made under its
    // own bytes.
    const QString unit1 = tree.Path(QStringLiteral("Plant/Unit1"));
    std::string path = (NativePathBytes(unit1) + '/' + row.entry).toStdString();
    if (row.entry.endsWith('/')) {
        ASSERT_TRUE(std::filesystem::create_directories(path + "inside"));
        path += "inside/file.txt";
    }
    std::ofstream(path) << "hostile";
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    ScriptedHost host;
    CFerroloDlg run(host);
    const QList<QByteArray> names = PackAndListArchive(tree, run, host);
    EXPECT_TRUE(names.contains("Plant/Unit1/ok.txt"));
    const QByteArray archivedName = "Plant/Unit1/" + row.entry;
    const bool archived = std::any_of(names.begin(), names.end(), [&](const QByteArray& name) {
        return name.startsWith(archivedName);
    });
    EXPECT_EQ(archived, row.archived) << archivedName.constData();
    for (const QByteArray& name : names)
        EXPECT_FALSE(name.contains('\\')) << name.constData();
    const QString leftOut = QStringLiteral("Warning: left out ")
                            + JoinPath(unit1, PathFromNativeBytes(row.entry.endsWith('/') ? row.entry.chopped(1) : row.entry))
                            + QStringLiteral(": name not valid on Windows");
    EXPECT_EQ(run.m_log.Lines().contains(leftOut), !row.archived)
        << run.m_log.Lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNamesArchiveTest,
    ::testing::Values(
        ArchiveNameRow{"backslashes_that_climb_out", "..\\..\\..\\..\\Users\\Public\\evil.bat", false},
        ArchiveNameRow{"drive_colon", "C:evil.bat", false},
        ArchiveNameRow{"device_name", "NUL.txt", false},
        ArchiveNameRow{"device_folder", "COM1/", false},
        ArchiveNameRow{"trailing_space", "notes ", false},
        ArchiveNameRow{"control_character", "a\x01" "b.txt", false},
        ArchiveNameRow{"wildcard", "*.txt", false},
        ArchiveNameRow{"not_utf8_is_kept", "caf\xE9.txt", true},
        ArchiveNameRow{"plain_name_is_kept", "notes.txt", true}),
    [](const ::testing::TestParamInfo<ArchiveNameRow>& info) { return std::string(info.param.name); });

// A linked file is gathered into the shared data folder under its own name, which the copy
// of the source never saw.
TEST(WindowsNamesArchive, GatheredLinkedFileWhoseNameWindowsCannotHoldIsLeftOut)
{
    REQUIRE_TOOLS("python3");
    TempTree tree;
    tree.WriteSite(QStringLiteral("Plant/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("Plant/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("Plant/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("Plant/Unit1/markup.xml"),
                   "<?xml version=\"1.0\"?>\n<mv:Markups>\n"
                   "  <mv:Markup><mv:Url>..\\..\\Library\\C:evil.jpg</mv:Url></mv:Markup>\n"
                   "  <mv:Markup><mv:Url>..\\..\\Library\\fine.jpg</mv:Url></mv:Markup>\n"
                   "</mv:Markups>\n");
    tree.WriteFile(QStringLiteral("Library/C:evil.jpg"), "hostile");
    tree.WriteFile(QStringLiteral("Library/fine.jpg"), "fine");

    ScriptedHost host;
    CFerroloDlg run(host);
    const QList<QByteArray> names = PackAndListArchive(tree, run, host);
    EXPECT_TRUE(names.contains("Plant/SharedData/fine.jpg"));
    EXPECT_FALSE(names.contains("Plant/SharedData/C:evil.jpg"));
    const QString leftOut =
        QStringLiteral("Warning: left out ")
        + JoinPath(tree.Path(QStringLiteral("Out/Package/Plant/SharedData")), QStringLiteral("C:evil.jpg"))
        + QStringLiteral(": name not valid on Windows");
    EXPECT_TRUE(run.m_log.Lines().contains(leftOut)) << run.m_log.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace

#endif
