// Folders the way people give them: dropped from a file manager on a field or on the window,
// and a Global archive dropped on the window to be checked. A drop a field refuses goes on to
// the window, as a drop on any other control does.
#include "WindowFixture.h"

#include "common/TempTree.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

struct DropRow {
    const char* name;
    const char* target;       // a field's name, or "" for the window itself
    QStringList dropped;      // paths inside the test tree; "http:" rows drop a web address
    bool accepted;
    const char* sourceAfter;  // the source field afterwards, inside the test tree ("" : as before)
    const char* packageAfter;
    bool verifies = false;    // a package check ran on the dropped archive
};

class WindowDrop : public WindowTest, public ::testing::WithParamInterface<DropRow> {};

TEST_P(WindowDrop, TakesOneFolderOrArchiveAndRefusesTheRest)
{
    const DropRow& row = GetParam();
    TempTree tree;
    tree.MakeFolder("Survey data/Plant");
    tree.MakeFolder("Out");
    tree.WriteFile("notes.txt", "text");
    tree.WriteFile("Plant.zpk", "not really an archive");
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(QStringLiteral("before-source"), QStringLiteral("before-package"));

    QList<QUrl> urls;
    for (const QString& dropped : row.dropped)
        urls.append(dropped.startsWith(QLatin1String("http:"))
                        ? QUrl(dropped)
                        : QUrl::fromLocalFile(tree.Path(dropped)));
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = *row.target ? window->findChild<QWidget*>(QString::fromLatin1(row.target))
                                  : window.get();
    ASSERT_NE(target, nullptr);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_EQ(enter.isAccepted(), row.accepted);
    QDropEvent drop(centre, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));

    const auto expected = [&](const char* after, const char* before) {
        return *after ? QDir::toNativeSeparators(tree.Path(after)) : QString::fromLatin1(before);
    };
    EXPECT_EQ(window->SourceFieldText(), expected(row.sourceAfter, "before-source"));
    EXPECT_EQ(window->PackageFieldText(), expected(row.packageAfter, "before-package"));
    // A check ends with its verdict; nothing else says anything.
    EXPECT_EQ(messages.size(), row.verifies ? 1 : 0);
    // The dropped file is no archive at all.
    if (row.verifies) {
        EXPECT_NE(window->LastVerifyReport().outcome, VerifyOutcome::Sound);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drops, WindowDrop,
    ::testing::Values(
        DropRow{"FolderOnTheSourceField", "sourceEdit", {"Survey data/Plant"}, true,
                "Survey data/Plant", ""},
        DropRow{"FolderOnThePackageField", "packageEdit", {"Out"}, true, "", "Out"},
        DropRow{"FolderOnTheWindowIsTheSource", "", {"Survey data/Plant"}, true,
                "Survey data/Plant", ""},
        DropRow{"ArchiveOnTheWindowIsChecked", "", {"Plant.zpk"}, true, "", "", true},
        // A field takes no archive: it goes on to the window, which checks it.
        DropRow{"ArchiveOnAFieldIsChecked", "packageEdit", {"Plant.zpk"}, true, "", "", true},
        DropRow{"FileOnAFieldIsRefused", "sourceEdit", {"notes.txt"}, false, "", ""},
        DropRow{"FileOnTheWindowIsRefused", "", {"notes.txt"}, false, "", ""},
        DropRow{"TwoFoldersAreRefused", "sourceEdit", {"Survey data/Plant", "Out"}, false, "",
                ""},
        DropRow{"WebAddressIsRefused", "packageEdit", {"http://example.com/Out"}, false, "", ""}),
    [](const ::testing::TestParamInfo<DropRow>& info) { return info.param.name; });
