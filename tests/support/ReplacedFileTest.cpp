// A file that something else takes the place of between the walk's look at it and the copy's
// read: a link to a file outside the source, a folder, a pipe, or a link the walk followed that
// now points elsewhere is taken in no way (the file is left out as changed while it was read);
// another regular file is copied as it is now, as a file that changed while it was copied. The
// copy goes on either way; with the walking thread copying and with the pool.
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/TreeCopy.h"
#include "support/TreeWalk.h"

#include "common/Fifo.h"
#include "common/FileLinks.h"
#include "common/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>

namespace {

struct SwapRow {
    const char* name;
    // Puts something else at `path` (the file "doc.txt" of the source, or with `linked` the
    // link of that name); `outside` is a file outside the source.
    std::function<bool(const QString& path, const QString& outside, TempTree& tree)> swap;
    bool linked;  // the source's doc.txt is a link to a file in the source
    bool takenAsItIsNow;  // what is there now is a file of the source's own: copied as changed
};

void PrintTo(const SwapRow& row, std::ostream* out)
{
    *out << row.name;
}

bool ReplaceBy(const QString& path, const std::function<bool(const QString&)>& make)
{
    return QFile::remove(path) && make(path);
}

const SwapRow kSwapRows[] = {
    {"LinkToOutsideFile",
     [](const QString& path, const QString& outside, TempTree&) {
         return ReplaceBy(path, [&](const QString& at) { return MakeLink(outside, at); });
     },
     false, false},
    {"OtherFileMovedIn",
     [](const QString& path, const QString& outside, TempTree&) {
         // The walked file stays (set aside), so that the new one cannot take its number.
         return QFile::rename(path, path + QStringLiteral(".aside")) && QFile::copy(outside, path);
     },
     false, true},
    {"FolderPutInPlace",
     [](const QString& path, const QString&, TempTree&) {
         return ReplaceBy(path, [](const QString& at) { return QDir().mkdir(at); });
     },
     false, false},
    {"Pipe",
     [](const QString& path, const QString&, TempTree&) { return ReplaceBy(path, MakeFifo); },
     false, false},
    {"FollowedLinkPointedOutside",
     [](const QString& path, const QString& outside, TempTree&) {
         return ReplaceBy(path, [&](const QString& at) { return MakeLink(outside, at); });
     },
     true, false},
};

class ReplacedFileTest : public ::testing::TestWithParam<std::tuple<SwapRow, int>> {};

TEST_P(ReplacedFileTest, IsTakenOnlyWhenAFileOfTheSourceStandsThere)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the walk tells no file identity on Windows";
#endif
    const SwapRow& row = std::get<0>(GetParam());
    TempTree tree;
    const QString outside = tree.WriteFile(QStringLiteral("outside/secret.txt"), "outside content");
    tree.WriteFile(QStringLiteral("src/a.txt"), "a");
    const QString doc = tree.Path(QStringLiteral("src/doc.txt"));
    if (row.linked) {
        ASSERT_TRUE(MakeLink(tree.WriteFile(QStringLiteral("src/target.txt"), "target"), doc));
    } else {
        tree.WriteFile(QStringLiteral("src/doc.txt"), "the walk saw this");
    }
    tree.WriteFile(QStringLiteral("src/z.txt"), "z");
    const QString copy = tree.MakeFolder(QStringLiteral("copy"));

    TreeCopyRules rules;
    rules.workers = std::get<1>(GetParam());
    rules.sortByName = true;
    // Told of each file after the walk looked at it and before it is copied.
    bool swapped = false;
    rules.listed = [&](const TreeEntry& entry) {
        if (entry.name == "doc.txt")
            swapped = row.swap(doc, outside, tree);
        return true;
    };
    QStringList leftOut;
    rules.leftOut = [&](const TreeEntry& entry) {
        leftOut.append(LeftOutWarning(TreeEntryPath(tree.Path(QStringLiteral("src")), entry), entry));
    };
    QStringList changed;
    rules.changed = [&](const TreeEntry& entry) {
        changed.append(TreeEntryPath(tree.Path(QStringLiteral("src")), entry));
    };
    ErrorRecord failure;
    ASSERT_EQ(CopyTree(tree.Path(QStringLiteral("src")), copy, rules, CStopToken::Never(), nullptr,
                       &failure),
              TreeCopyEnd::Copied)
        << failure.Text().toStdString();
    ASSERT_TRUE(swapped);

    if (row.takenAsItIsNow) {
        EXPECT_TRUE(leftOut.isEmpty()) << leftOut.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(changed, QStringList{QDir::toNativeSeparators(doc)});
        EXPECT_EQ(tree.ReadFile(QStringLiteral("copy/doc.txt")), tree.ReadFile(QStringLiteral("src/doc.txt")));
    } else {
        EXPECT_EQ(leftOut, QStringList{QStringLiteral("Warning: left out ") + QDir::toNativeSeparators(doc)
                                       + QStringLiteral(": changed while it was read")});
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("copy/doc.txt"))));
    }
    // The files around it are copied as ever; the one set aside came after the folder was read.
    EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("copy/doc.txt.aside"))));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("copy/a.txt")), QByteArray("a"));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("copy/z.txt")), QByteArray("z"));
}

INSTANTIATE_TEST_SUITE_P(Swaps, ReplacedFileTest,
                         ::testing::Combine(::testing::ValuesIn(kSwapRows), ::testing::Values(1, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) > 1 ? "_Pool" : "_WalkingThread");
                         });

} // namespace
