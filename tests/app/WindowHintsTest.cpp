// What the window adds below a refusal of the input checks: the folder, the figures and the
// next step, in the words of its fields; the field at fault takes the focus, and Close does
// not read Stop while the refusal is open.
#include "WindowFixture.h"

#include "app/MessageHints.h"
#include "support/ByteSize.h"
#include "support/Messages.h"

#include <QLineEdit>

namespace {

// Checks the advice at two levels. The first test calls HintFor directly with a table of messages
// and one set of facts, and compares the field at fault and fragments of the added lines. The
// second presses the button of a window whose source is the folder of a single site, and checks
// that the same advice reaches the message box and that focus and button text are right
// afterwards.
struct HintCase {
    const char* name;
    MessageId message;
    FieldAtFault field;
    // Parts the added lines hold; %s stands for the source, %p for the package location.
    QStringList holds;
};

} // namespace

class MessageHints : public ::testing::Test {
protected:
    TempTree tree;
};

TEST_F(MessageHints, NameTheFolderTheFiguresAndTheFieldAtFault)
{
    const QString site = tree.WriteSite("Plant/Unit1", "11111111-2222-3333-4444-555555555555");
    // The run needs 5 GiB (5 << 30 bytes) and the disk has 2 GiB free, so the "no room" row
    // expects the shortfall of 3.0 GiB.
    RefusalFacts facts{tree.Path("Plant"), tree.Path("Out"), 5ull << 30, 2ull << 30};
    const HintCase cases[] = {
        {"no source", IDS_SELECT_SOURCE_FIRST, FieldAtFault::Source, {"Source Location", "Browse"}},
        {"source not found", IDS_SELECT_VALID_SOURCE, FieldAtFault::Source,
         {"Source Location: \"%s\"", "cannot be found"}},
        {"no sites", IDS_NO_VANTORA_DATA, FieldAtFault::Source,
         {"Source Location: \"%s\"", "holds the site folders"}},
        {"no package", IDS_SELECT_PACKAGE, FieldAtFault::Package, {"Package Location", "Browse"}},
        {"no room", IDS_NOT_ENOUGH_SPACE, FieldAtFault::Package,
         {"Package Location: \"%p\"", "takes 5.0 GiB", "has 2.0 GiB free", "Free 3.0 GiB there",
          "another disk"}},
        {"overlap", IDS_PACKAGE_OVERLAPS_SOURCE, FieldAtFault::Package,
         {"Package Location: \"%p\"", "Source Location: \"%s\"", "outside the source folder"}},
        {"path not found", IDS_PACKAGE_PATH_NOT_FOUND, FieldAtFault::Package,
         {"Package Location: \"%p\""}},
        {"no refusal", IDS_PACKAGE_GENERATED, FieldAtFault::None, {}},
    };
    for (const HintCase& test : cases) {
        const MessageHint hint = HintFor(LoadResourceString(test.message), facts);
        EXPECT_EQ(hint.field, test.field) << test.name;
        // A row without parts demands that no lines are added at all; the loop below would pass
        // such a row whatever the hint said.
        EXPECT_EQ(hint.lines.isEmpty(), test.holds.isEmpty()) << test.name;
        // Taken by value because the placeholders are replaced in place, while the table itself is
        // const.
        for (QString part : test.holds) {
            part.replace(QStringLiteral("%s"), facts.sourceFolder).replace(QStringLiteral("%p"), facts.packageField);
            EXPECT_TRUE(hint.lines.contains(part)) << test.name << ": " << hint.lines.toStdString();
        }
    }

    // A site folder chosen as the source: its parent is the folder to choose.
    facts.sourceFolder = site;
    // The message is the same as in the "no sites" row; only the source folder differs, and that
    // alone must change the advice.
    const MessageHint single = HintFor(LoadResourceString(IDS_NO_VANTORA_DATA), facts);
    EXPECT_TRUE(single.lines.contains(QStringLiteral("This is the folder of one site. Choose the "
                                                     "folder that holds it as the source: \"%1\"")
                                          .arg(tree.Path("Plant"))))
        << single.lines.toStdString();
}

using WindowHints = WindowSampleTest;

TEST_F(WindowHints, ASiteFolderAsTheSourcePointsToItsParentAndFocusesTheSourceField)
{
    auto window = MakeWindow();
    window->show();
    const QString site = tree.Path("Plant/Unit1");
    window->SetFieldTexts(site, package);
    auto* close = window->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QString closeTextDuringMessage;
    // Runs inside the message responder, so it catches the button's text while the refusal is
    // still open.
    duringMessage = [&] { closeTextDuringMessage = ShownText(close->text()); };
    // Focus starts in the other field, so finding it in the source field at the end proves that
    // the refusal moved it.
    window->findChild<QWidget*>(QStringLiteral("packageEdit"))->setFocus();

    PressAndWait(*window, "prepareButton");

    // The refusal is the only message: the run ends at the input check, before any question about
    // the package folder.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).text.startsWith(LoadResourceString(IDS_NO_VANTORA_DATA) + QStringLiteral("\n\n")));
    EXPECT_TRUE(messages.at(0).text.contains(QStringLiteral("Choose the folder that holds it as the source: \"%1\"")
                                                 .arg(source)))
        << messages.at(0).text.toStdString();
    EXPECT_EQ(closeTextDuringMessage, QStringLiteral("Close"));
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("sourceEdit"));
    EXPECT_EQ(window->focusWidget(), field);
    // The whole path is selected, so typing replaces the wrong folder at once.
    EXPECT_EQ(field->selectedText(), site);
    EXPECT_EQ(ShownText(close->text()), QStringLiteral("Close"));
}
