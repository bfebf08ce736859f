// Check where a run would ask: the report says "You would be asked" with each question the
// window's run then asks, in the same order, and no question counts as a refusal, since the
// user answers it. The command line's dry run keeps its own words (tests/cli).
#include "WindowFixture.h"

#include "pack/PackageRecords.h"
#include "support/Messages.h"

#include <QAction>
#include <QPlainTextEdit>

namespace {

class WindowCheckQuestions;

struct QuestionRow {
    const char* name;
    bool global;
    // Puts in place what the run asks about.
    std::function<void(WindowCheckQuestions&)> arrange;
    // The questions a run asks, in order.
    std::function<QStringList(const WindowCheckQuestions&)> questions;
};

class WindowCheckReport : public WindowSampleTest {
protected:
    // The report of the Check of the ordinary command, or with `global` of the Global one.
    static QString CheckReport(CFerroloWindow& window, bool global)
    {
        QString report;
        ModalHandler box([&](QWidget* modal) {
            if (auto* lines = modal->findChild<QPlainTextEdit*>(QStringLiteral("checkReport")))
                report = lines->toPlainText();
        });
        window.findChild<QAction*>(global ? QStringLiteral("checkGlobalAction")
                                          : QStringLiteral("checkAction"))
            ->trigger();
        EXPECT_TRUE(WaitUntil([&] { return !window.IsRunning() && box.Seen(); }));
        return report;
    }
};

class WindowCheckQuestions : public WindowCheckReport,
                             public ::testing::WithParamInterface<QuestionRow> {
public:
    TempTree& Tree() { return tree; }
    const TempTree& Tree() const { return tree; }
    const QString& Source() const { return source; }
    const QString& Package() const { return package; }

protected:
    QStringList Questions() const { return GetParam().questions(*this); }
};

TEST_P(WindowCheckQuestions, SaysWhatTheRunWouldAskAndRefusesNothingForIt)
{
    const QuestionRow& row = GetParam();
    tree.WriteFile("Plant/SiteMap.htm", "<html/>");
    tree.WriteFile("Plant/SiteMap.png", "png");
    row.arrange(*this);
    auto window = MakeWindow();
    window->SetFieldTexts(source, package);

    const QString report = CheckReport(*window, row.global);

    ASSERT_TRUE(messages.isEmpty()) << "the check asked";
    for (QString question : Questions()) {
        const QString said =
            QStringLiteral("\nYou would be asked: ") + question.replace('\n', QStringLiteral("\n  "));
        EXPECT_TRUE(report.contains(said + '\n')) << said.toStdString() << "\n" << report.toStdString();
    }
    EXPECT_EQ(report.count(QStringLiteral("You would be asked: ")), Questions().size());
    EXPECT_FALSE(report.contains(QStringLiteral("A run would ask"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("--yes"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("A run would be refused"))) << report.toStdString();
    // The verdict comes right after the title line.
    EXPECT_EQ(report.section(QLatin1Char('\n'), 1, 1), QStringLiteral("Verdict: a run would succeed."))
        << report.toStdString();

    // The run then asks just these, each with the folder and what is at stake below it.
    PressAndWait(*window, row.global ? "prepareGlobalButton" : "prepareButton");
    QStringList asked;
    for (const RecordedMessage& message : messages) {
        if (message.buttons == MessageButtons::YesNo)
            asked.append(message.text);
    }
    ASSERT_EQ(asked.size(), Questions().size()) << asked.join('\n').toStdString();
    for (int i = 0; i < asked.size(); ++i) {
        EXPECT_TRUE(asked.at(i).startsWith(Questions().at(i))) << asked.at(i).toStdString();
        // The Check said it word for word, what is at stake included.
        QString question = asked.at(i);
        const QString said =
            QStringLiteral("\nYou would be asked: ") + question.replace('\n', QStringLiteral("\n  ")) + '\n';
        EXPECT_TRUE(report.contains(said)) << said.toStdString() << "\n" << report.toStdString();
    }
}

// A question is the user's to answer, but what no answer mends still refuses the run.
TEST_F(WindowCheckReport, RefusalsOtherThanQuestionsStay)
{
    tree.WriteFile("Plant/SiteMap.htm", "<html/>");
    tree.WriteFile("Out/Archive/Plant.zpk", "somebody's archive");
    auto window = MakeWindow();
    window->SetFieldTexts(source, package);

    const QString report = CheckReport(*window, true);

    EXPECT_TRUE(report.contains(QStringLiteral("\nYou would be asked: ")
                                + LoadResourceString(IDS_ARCHIVE_NOT_FROM_SOURCE)
                                      .arg(tree.Path("Out/Archive/Plant.zpk"))))
        << report.toStdString();
    // The missing image alone, not the question.
    // The verdict first, then the refusal, before the details.
    EXPECT_EQ(report.section(QLatin1Char('\n'), 1, 4),
              QStringLiteral("Verdict: a run would be refused.\n\nA run would be refused:\n  ")
                  + LoadResourceString(IDS_SITEMAP_PNG_MISSING))
        << report.toStdString();
    EXPECT_EQ(report.count(QStringLiteral("A run would be refused:")), 1);
    EXPECT_TRUE(messages.isEmpty());
}

QStringList EmptyingQuestions()
{
    return {LoadResourceString(IDS_PACKAGE_NOT_EMPTY), LoadResourceString(IDS_CONFIRM_DELETE)};
}

INSTANTIATE_TEST_SUITE_P(
    Questions, WindowCheckQuestions,
    ::testing::Values(
        QuestionRow{"RepackOfTheSameSource", false,
                    [](WindowCheckQuestions& t) {
                        t.Tree().WriteFile("Out/Unit1/old.txt", "the earlier package");
                        ASSERT_TRUE(RecordMadePackage(t.Package(), t.Source()));
                    },
                    [](const WindowCheckQuestions&) { return EmptyingQuestions(); }},
        QuestionRow{"FolderOfAnotherSourcesSites", false,
                    [](WindowCheckQuestions& t) {
                        t.Tree().WriteSite("Out/Survey", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
                        t.Tree().WriteFile("Out/Survey/scan.bin", "the only copy");
                    },
                    [](const WindowCheckQuestions& t) {
                        return EmptyingQuestions()
                               << LoadResourceString(IDS_FOREIGN_SITES).arg(t.Package(), t.Source());
                    }},
        QuestionRow{"AsideFolderNoRunLeft", false,
                    [](WindowCheckQuestions& t) {
                        t.Tree().WriteFile(".Out.ferrolo-moving/note.txt", "somebody's");
                    },
                    [](const WindowCheckQuestions& t) {
                        return QStringList{LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN)
                                               .arg(t.Tree().Path(".Out.ferrolo-moving"))};
                    }},
        QuestionRow{"ArchiveOfAnotherSource", true,
                    [](WindowCheckQuestions& t) {
                        t.Tree().WriteFile("Out/Archive/Plant.zpk", "somebody's archive");
                    },
                    [](const WindowCheckQuestions& t) {
                        return QStringList{LoadResourceString(IDS_ARCHIVE_NOT_FROM_SOURCE)
                                               .arg(t.Tree().Path("Out/Archive/Plant.zpk"))};
                    }}),
    [](const ::testing::TestParamInfo<QuestionRow>& info) { return info.param.name; });

} // namespace
