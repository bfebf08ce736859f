// A package folder that holds Vantora sites of another source: after the two routine questions
// the window asks a third of its own, No by default, naming what would be deleted, and nothing
// is deleted unless it too is answered Yes.
#include "WindowFixture.h"

#include "common/TreeSnapshot.h"
#include "pack/PackageRecords.h"
#include "support/Messages.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QSet>

namespace {

// Packs into a folder that already holds a foreign site and a log, and judges each run by the
// questions shown and by the files left on disk. The fixture builds that folder beside the
// two-site source. One test answers recorded messages from a queue, one sends clicks and a key
// press to real message boxes, and one first records the folder as a package of the source, so
// that the same files no longer raise the extra question.
class WindowForeignSites : public WindowSampleTest {
protected:
    void SetUp() override
    {
        WindowSampleTest::SetUp();
        // Another source's package, as it was received: sites, a log, never recorded here.
        tree.WriteSite("Out/Survey", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
        tree.WriteFile("Out/Survey/scan.bin", "the only copy");
        tree.WriteFile("Out/PackLog.txt", "a log of somebody's run");
    }

    // Holds both paths in full, up to the full stop after the source. Text read from a real box
    // must lose its wrap marks before it is compared with this.
    QString ThirdQuestionStart() const
    {
        return package + QStringLiteral(" holds Vantora sites that are not an earlier package of ")
               + source + QLatin1Char('.');
    }
};

struct ForeignRow {
    const char* name;
    QList<MessageAnswer> answers;
    bool emptied;
};

class WindowForeignSitesAnswers : public WindowForeignSites,
                                  public ::testing::WithParamInterface<ForeignRow> {};

TEST_P(WindowForeignSitesAnswers, OnlyAThirdYesEmptiesTheFolder)
{
    const ForeignRow& row = GetParam();
    const TreeSnapshot before = SnapshotOf(tree.Path());
    auto window = MakeWindow();
    answers = row.answers;
    window->SetFieldTexts(source, package);

    PressAndWait(*window, "prepareButton");

    // At least three, since the row that ends in Yes goes on to pack and can show more messages.
    // It has to be an assertion because at(2) is read below.
    ASSERT_GE(messages.size(), 3);
    EXPECT_TRUE(messages.at(0).text.startsWith(LoadResourceString(IDS_PACKAGE_NOT_EMPTY)));
    EXPECT_TRUE(messages.at(1).text.startsWith(LoadResourceString(IDS_CONFIRM_DELETE)));
    const RecordedMessage& third = messages.at(2);
    EXPECT_TRUE(third.text.startsWith(ThirdQuestionStart())) << third.text.toStdString();
    EXPECT_TRUE(third.text.contains(QStringLiteral("among them 1 Vantora site.")));
    EXPECT_EQ(third.caption, kCaptionWarning);
    EXPECT_EQ(third.icon, MessageIcon::Warning);
    EXPECT_EQ(third.buttons, MessageButtons::YesNo);
    if (row.emptied) {
        EXPECT_FALSE(tree.Exists("Out/Survey"));
        EXPECT_TRUE(tree.Exists("Out/Unit1/CubeMapMeta.xml"));
    } else {
        EXPECT_EQ(messages.size(), 3);
        EXPECT_EQ(SnapshotOf(tree.Path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WindowForeignSitesAnswers,
    ::testing::Values(ForeignRow{"ThirdNoKeepsEverything",
                                 {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::No}, false},
                      ForeignRow{"ThirdYesEmptiesAndPacks",
                                 {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes}, true}),
    [](const ::testing::TestParamInfo<ForeignRow>& info) { return info.param.name; });

TEST_F(WindowForeignSites, EnterOnTheRealThirdQuestionKeepsEverything)
{
    const TreeSnapshot before = SnapshotOf(tree.Path());
    CFerroloWindow window;  // real message boxes
    window.show();
    window.SetFieldTexts(source, package);
    // Yes by click to the first two boxes; the third gets a plain Enter.
    QStringList texts;
    QList<QMessageBox::StandardButton> defaults;
    // The timer can fire again while a box it has dealt with is still the active one; without this
    // set that box would be counted twice.
    QSet<QMessageBox*> answered;
    QTimer answering;
    answering.setInterval(5);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answered.contains(box))
            return;
        answered.insert(box);
        texts.append(WithoutWrapMarks(box->text()));
        defaults.append(box->standardButton(box->defaultButton()));
        // The text is already appended, so the size is 1 and 2 for the boxes that get Yes and 3
        // for the one that gets Enter.
        if (texts.size() < 3) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
    });
    // Has to start before the button is pressed: a real box waits for its answer, and this timer
    // is what gives it.
    answering.start();

    PressAndWait(window, "prepareButton");
    answering.stop();

    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(2).startsWith(ThirdQuestionStart())) << texts.at(2).toStdString();
    EXPECT_EQ(defaults, (QList<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::No,
                                                             QMessageBox::No}));
    EXPECT_EQ(SnapshotOf(tree.Path()), before);
}

TEST_F(WindowForeignSites, AnEarlierPackageOfTheSourceIsNotAskedAbout)
{
    // The files are the same as in the other tests; this record alone makes the folder an earlier
    // package of the source.
    ASSERT_TRUE(RecordMadePackage(package, source));
    auto window = MakeWindow();
    window->SetFieldTexts(source, package);

    PressAndWait(*window, "prepareButton");

    ASSERT_EQ(messages.size(), 3);  // two questions and the closing message
    EXPECT_FALSE(messages.at(2).text.startsWith(ThirdQuestionStart()));
    EXPECT_TRUE(tree.Exists("Out/Unit1/CubeMapMeta.xml"));
    // `answers` is empty in this test, so both questions get Yes and the folder is emptied, the
    // foreign site included.
    EXPECT_FALSE(tree.Exists("Out/Survey"));
}

} // namespace
