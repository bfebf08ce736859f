// Check: the dry run from the window, on the worker thread, its report in a scrollable box;
// nothing is written, whatever the report says a run would do.
#include "WindowFixture.h"

#include "common/TempTree.h"

#include <QAction>
#include <QPlainTextEdit>

struct CheckRow {
    const char* name;
    const char* trigger;  // the button or the context-menu action that starts it
    bool earlierPackage;  // the package folder holds a file of an earlier run
    const char* firstLine;
    QStringList holds;    // lines or parts the report holds
    const char* sourceFile = "";  // a file of the source, below Plant/, when not empty
};

class WindowCheck : public WindowTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(WindowCheck, ShowsTheDryRunReportAndWritesNothing)
{
    const CheckRow& row = GetParam();
    TempTree tree;
    tree.WriteSite("Plant/Unit1", "11111111-2222-3333-4444-555555555555");
    tree.WriteSite("Plant/Unit2", "66666666-7777-8888-9999-000000000000");
    if (row.earlierPackage)
        tree.WriteFile("Out/old.txt", "earlier package");
    if (*row.sourceFile)
        tree.WriteFile(QStringLiteral("Plant/") + QString::fromUtf8(row.sourceFile), "x");
    auto window = MakeWindow();
    window->show();
    window->SetFieldTexts(tree.Path("Plant"), tree.Path("Out"));

    QString report;
    bool readOnly = false;
    bool running = true;
    ModalHandler box([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), CFerroloWindow::CheckCaption());
        auto* lines = modal->findChild<QPlainTextEdit*>(QStringLiteral("checkReport"));
        ASSERT_NE(lines, nullptr);
        report = lines->toPlainText();
        readOnly = lines->isReadOnly();
        running = window->IsRunning();
    });
    const QString trigger = QString::fromLatin1(row.trigger);
    if (auto* action = window->findChild<QAction*>(trigger)) {
        EXPECT_TRUE(window->actions().contains(action));
        EXPECT_FALSE(action->shortcut().isEmpty());
        action->trigger();
    } else {
        window->findChild<QPushButton*>(trigger)->click();
    }
    EXPECT_TRUE(WaitUntil([&] { return !window->IsRunning() && box.Seen(); }));

    EXPECT_TRUE(report.startsWith(QLatin1String(row.firstLine))) << report.toStdString();
    for (const QString& part : row.holds)
        EXPECT_TRUE(report.contains(part)) << part.toStdString() << "\n" << report.toStdString();
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(running) << "the report came before the window was ready again";
    // Nothing was asked, made, emptied, written into the source or remembered.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(tree.Exists("Out"), row.earlierPackage);
    EXPECT_EQ(tree.Exists("Out/old.txt"), row.earlierPackage);
    EXPECT_FALSE(tree.Exists("Plant/SWLocation.xml"));
    EXPECT_FALSE(tree.Exists("Out/Unit1"));
    EXPECT_TRUE(Stored(kSourceSettingsKey).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, WindowCheck,
    ::testing::Values(
        CheckRow{"ButtonChecksTheOrdinaryRun", "checkButton", false,
                 "Dry run of \"Prepare for Vantora\": nothing is written.",
                 {"Sites found: 2", "Package folder: ", "(would be created)", "Verdict: "}},
        CheckRow{"QuestionsAreTheUsersToAnswer", "checkAction", true,
                 "Dry run of \"Prepare for Vantora\": nothing is written.",
                 {"You would be asked: ", "Verdict: a run would succeed."}},
        CheckRow{"GlobalRunFromTheContextMenu", "checkGlobalAction", false,
                 "Dry run of \"Prepare for Vantora Global\": nothing is written.",
                 {"Verdict: "}},
        // A name cannot forge a line of the report: it is written escaped, as the log does.
        CheckRow{"NameWithALineFeedStaysInItsLine", "checkButton", false,
                 "Dry run of \"Prepare for Vantora\": nothing is written.",
                 {"  \\Warning: ", "/evil\\nVerdict: a run would succeed.: name not valid on Windows"},
                 "Docs/evil\nVerdict: a run would succeed."}),
    [](const ::testing::TestParamInfo<CheckRow>& info) { return info.param.name; });
