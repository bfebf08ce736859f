// What takes the place of an earlier file is on the disk before it takes the name: the archive
// and a file written anew are flushed under their temporary names while the earlier file is
// still in place, and the archive's folder is synced once the new name is there. (A file copied
// into a package under construction is left to the flush of the whole package.)
#include "common/TempTree.h"

#include "global/PackageArchive.h"
#include "platform/DiskFlush.h"
#include "platform/NativeFile.h"
#include "support/ReplacingWrite.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// One flush as the hook heard it, with what the final path held at that moment.
struct HeardFlush {
    DiskFlushKind kind;
    QString path;
    QByteArray finalContent;  // "<missing>" when nothing was at the final path
};

struct FlushRow {
    const char* name;
    const char* finalPath;           // below the tree
    const char* earlierContent;      // at the final path before; null: nothing there
    const char* syncedFolder;        // below the tree; null: no folder sync expected
    std::function<bool(TempTree&)> write;
};

class FlushOrderTest : public ::testing::TestWithParam<FlushRow> {
protected:
    void TearDown() override { SetDiskFlushHook({}); }

    QByteArray FinalContent() const
    {
        const QString path = QString::fromUtf8(GetParam().finalPath);
        return tree.Exists(path) ? tree.ReadFile(path) : QByteArray("<missing>");
    }

    TempTree tree;
};

TEST_P(FlushOrderTest, FlushComesBeforeTheRename)
{
    const FlushRow& row = GetParam();
    const QString finalPath = tree.Path(QString::fromUtf8(row.finalPath));
    const QByteArray before = row.earlierContent ? QByteArray(row.earlierContent) : QByteArray("<missing>");
    if (row.earlierContent)
        tree.WriteFile(QString::fromUtf8(row.finalPath), row.earlierContent);
    std::vector<HeardFlush> heard;
    SetDiskFlushHook([&](DiskFlushKind kind, const NativePath& path) {
        heard.push_back({kind, path.Text(), FinalContent()});
    });

    ASSERT_TRUE(row.write(tree));
    SetDiskFlushHook({});

    const QByteArray after = FinalContent();
    ASSERT_NE(after, before);
    // The new content was flushed under a name beside the final one, before it took that name.
    const auto fileFlush = std::find_if(heard.begin(), heard.end(), [&](const HeardFlush& flush) {
        return flush.kind == DiskFlushKind::File && flush.path.startsWith(finalPath + QLatin1Char('.'));
    });
    ASSERT_NE(fileFlush, heard.end());
    EXPECT_EQ(fileFlush->finalContent, before);
    if (!row.syncedFolder)
        return;
    const QString folder = tree.Path(QString::fromUtf8(row.syncedFolder));
    const auto folderSync = std::find_if(fileFlush, heard.end(), [&](const HeardFlush& flush) {
        return flush.kind == DiskFlushKind::Folder && flush.path == folder;
    });
    ASSERT_NE(folderSync, heard.end());
    EXPECT_EQ(folderSync->finalContent, after);
}

bool WriteArchive(TempTree& tree)
{
    tree.WriteFile(QStringLiteral("loc/Package/src/Unit1/Vantora.xml"), "<Vantora/>");
    PackageArchivePlan plan;
    plan.topFolder = QStringLiteral("src");
    plan.archiveFolder = tree.Path(QStringLiteral("loc/Archive"));
    plan.archivePath = tree.Path(QStringLiteral("loc/Archive/src.zpk"));
    PackageSources sources;
    sources.packageFolder = tree.Path(QStringLiteral("loc/Package/src"));
    return WritePackageArchive(plan, sources, CStopToken::Never(), ProgressReport(),
                               [](const QString&, const TreeEntry&) {}, ArchiveChanged());
}

const FlushRow kRows[] = {
    {"new_archive", "loc/Archive/src.zpk", nullptr, "loc/Archive", WriteArchive},
    {"archive_over_an_earlier_one", "loc/Archive/src.zpk", "earlier archive", "loc/Archive", WriteArchive},
    {"file_written_anew", "src/SWLocation.xml", "<Registration/>", nullptr,
     [](TempTree& tree) {
         return WriteFileReplacing(tree.Path(QStringLiteral("src/SWLocation.xml")), "<Registration>new</Registration>");
     }},
};

INSTANTIATE_TEST_SUITE_P(Writes, FlushOrderTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FlushRow>& info) {
                             return std::string(info.param.name);
                         });

// A document rewritten inside a package under construction takes its name without a flush of
// its own where the package is synced whole; where it cannot be, it is flushed as before.
TEST(DiskFlushTest, DocumentOfAPackageIsLeftToTheFlushOfThePackage)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("out/Unit1/markup.xml"), "<Markup/>");
    int fileFlushes = 0;
    SetDiskFlushHook([&](DiskFlushKind kind, const NativePath&) {
        fileFlushes += kind == DiskFlushKind::File ? 1 : 0;
    });
    const bool written = WriteFileReplacing(tree.Path(QStringLiteral("out/Unit1/markup.xml")),
                                            QByteArray("<Markup>new</Markup>"), nullptr,
                                            ReplacingFlush::WithThePackage);
    SetDiskFlushHook({});

    ASSERT_TRUE(written);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/markup.xml")), QByteArray("<Markup>new</Markup>"));
    // Nothing is left beside it under a temporary name.
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("out/Unit1"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("markup.xml")});
    EXPECT_EQ(fileFlushes, FileSystemSyncCoversPackages() ? 0 : 1);
}

TEST(DiskFlushTest, FlushOfAMissingFileFailsWithTheReason)
{
    TempTree tree;
    QString reason;
    EXPECT_FALSE(FlushFile(tree.Path(QStringLiteral("gone.zpk")), &reason));
    EXPECT_FALSE(reason.isEmpty());
#ifndef _WIN32
    reason.clear();
    EXPECT_FALSE(SyncFolder(tree.Path(QStringLiteral("gone")), &reason));
    EXPECT_FALSE(reason.isEmpty());
#endif
}

} // namespace
