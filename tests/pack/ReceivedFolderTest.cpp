// A received package folder is listed without following a link, and a path is followed through
// its links within the listing only: where it leads is decided without opening anything outside.
#include "pack/ReceivedFolder.h"

#include "common/Fifo.h"
#include "common/FileLinks.h"
#include "common/TempTree.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#ifndef Q_OS_WIN

namespace {

struct ResolveRow {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // link path -> its target
    const char* path;       // asked of the folder
    PathEnd end;
    const char* realPath;   // for Inside
};

class ReceivedFolderResolve : public ::testing::TestWithParam<ResolveRow> {
protected:
    TempTree tree;
};

// The package folder is pkg/ with a/b/c/file.txt and top.txt; outside it lies secret.txt.
TEST_P(ReceivedFolderResolve, LeadsWhereTheSystemWouldWithoutLeavingThePackage)
{
    tree.WriteFile(QStringLiteral("pkg/a/b/c/file.txt"), "inside");
    tree.WriteFile(QStringLiteral("pkg/top.txt"), "top");
    tree.WriteFile(QStringLiteral("secret.txt"), "outside");
    for (const auto& [link, target] : GetParam().links) {
        QString text = QString::fromUtf8(target);
        text.replace(QStringLiteral("ROOT"), tree.Path(QStringLiteral("pkg")));
        ASSERT_TRUE(MakeLink(text, tree.Path(QStringLiteral("pkg/") + QString::fromUtf8(link))));
    }
    CReceivedFolder folder(tree.Path(QStringLiteral("pkg")));
    ASSERT_TRUE(folder.List(CStopToken::Never()));
    QByteArray real;
    EXPECT_EQ(folder.Resolve(GetParam().path, &real), GetParam().end);
    if (GetParam().end == PathEnd::Inside) {
        EXPECT_EQ(real, QByteArray(GetParam().realPath));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReceivedFolderResolve,
    ::testing::Values(
        ResolveRow{"PlainFile", {}, "a/b/c/file.txt", PathEnd::Inside, "a/b/c/file.txt"},
        ResolveRow{"MissingFile", {}, "a/b/none.txt", PathEnd::Nowhere, ""},
        ResolveRow{"BelowAFile", {}, "top.txt/x", PathEnd::Nowhere, ""},
        ResolveRow{"DotDotAboveTheTop", {}, "a/../../secret.txt", PathEnd::Outside, ""},
        ResolveRow{"RelativeLinkToAFileInside", {{"a/l", "b/c/file.txt"}}, "a/l", PathEnd::Inside,
                   "a/b/c/file.txt"},
        ResolveRow{"FolderLinkInTheMiddle", {{"a/d", "b/c"}}, "a/d/file.txt", PathEnd::Inside,
                   "a/b/c/file.txt"},
        ResolveRow{"RelativeLinkOut", {{"a/l", "../../secret.txt"}}, "a/l", PathEnd::Outside, ""},
        ResolveRow{"AbsoluteLinkOut", {{"l", "/etc/passwd"}}, "l", PathEnd::Outside, ""},
        ResolveRow{"AbsoluteLinkIntoThePackage", {{"l", "ROOT/a/b/c/file.txt"}}, "l",
                   PathEnd::Inside, "a/b/c/file.txt"},
        // Read as text alone, x/../.. from a/b/c stays inside at a; but x is the top folder,
        // so the system climbs out of the package.
        ResolveRow{"DotDotAfterALinkClimbsFromItsTarget",
                   {{"a/b/c/x", "../../.."}, {"a/b/c/l", "x/../../secret.txt"}}, "a/b/c/l",
                   PathEnd::Outside, ""},
        ResolveRow{"LinkToALinkOut", {{"a/l", "m"}, {"a/m", "/etc"}}, "a/l/passwd",
                   PathEnd::Outside, ""},
        ResolveRow{"LinkToItself", {{"l", "l"}}, "l", PathEnd::Loop, ""},
        ResolveRow{"LinkThatLeadsNowhere", {{"l", "none"}}, "l", PathEnd::Nowhere, ""}),
    [](const ::testing::TestParamInfo<ResolveRow>& info) { return std::string(info.param.name); });

TEST(ReceivedFolder, ListsLinksPipesAndFoldersAsTheyAreAndReadsOnlyInside)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("pkg/a/file.txt"), "inside");
    tree.WriteFile(QStringLiteral("outside/many/one.txt"), "1");
    tree.WriteFile(QStringLiteral("outside/secret.txt"), "outside");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("pkg/out"))));
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("outside/secret.txt")),
                         tree.Path(QStringLiteral("pkg/a/secret.txt"))));
    ASSERT_TRUE(MakeLink(QStringLiteral("file.txt"), tree.Path(QStringLiteral("pkg/a/same.txt"))));
    ASSERT_TRUE(MakeFifo(tree.Path(QStringLiteral("pkg/a/pipe"))));

    CReceivedFolder folder(tree.Path(QStringLiteral("pkg")));
    ASSERT_TRUE(folder.List(CStopToken::Never()));
    std::vector<std::pair<QByteArray, ReceivedEntry::Kind>> kinds;
    for (const auto& [path, entry] : folder.Entries())
        kinds.emplace_back(path, entry.kind);
    using Kind = ReceivedEntry::Kind;
    const std::vector<std::pair<QByteArray, ReceivedEntry::Kind>> expected{
        {"a", Kind::Folder},         {"a/file.txt", Kind::File}, {"a/pipe", Kind::Pipe},
        {"a/same.txt", Kind::Link},  {"a/secret.txt", Kind::Link}, {"out", Kind::Link}};
    EXPECT_EQ(kinds, expected);  // nothing below the folder link out

    QByteArray bytes;
    EXPECT_TRUE(folder.ReadFile("a/same.txt", 100, bytes));
    EXPECT_EQ(bytes, "inside");
    EXPECT_FALSE(folder.ReadFile("a/secret.txt", 100, bytes));
    EXPECT_FALSE(folder.ReadFile("out/secret.txt", 100, bytes));
    EXPECT_FALSE(folder.ReadFile("a/pipe", 100, bytes));
    EXPECT_FALSE(folder.ReadFile("a/file.txt", 5, bytes));  // larger than asked for
}

TEST(ReceivedFolder, GivenFolderThatIsALinkIsNotListed)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("pkg/a.txt"), "a");
    ASSERT_TRUE(MakeLink(tree.Path(QStringLiteral("pkg")), tree.Path(QStringLiteral("link"))));
    CReceivedFolder folder(tree.Path(QStringLiteral("link")));
    EXPECT_FALSE(folder.List(CStopToken::Never()));
}

} // namespace

#endif
