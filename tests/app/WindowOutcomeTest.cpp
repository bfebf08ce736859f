// What the window says after a run that logged problems: that the package was made and can be
// used, how many errors and warnings, and the problems themselves, errors first, with the
// warnings on request; the files beside the package; and after a Global run what it wrote
// into the source.
#include "WindowFixture.h"

#include "app/CheckCommand.h"
#include "app/RunResult.h"
#include "app/SharedProgress.h"
#include "support/ByteSize.h"
#include "support/Messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>

namespace {

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QStringList ItemTexts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts.append(list.item(i)->text());
    return texts;
}

} // namespace

class WindowOutcome : public WindowSampleTest {
protected:
    void SetUp() override
    {
        WindowSampleTest::SetUp();
        window = MakeWindow();
        window->SetUrlOpener([](const QUrl&) { return true; });
        window->show();
    }

    // Unit2 links a file outside the source (a warning), Unit1 a file that is not there (an
    // error), so the warning is logged first.
    void WriteProblems()
    {
        tree.WriteFile("Library/outside.pdf", "pdf");
        ASSERT_TRUE(QFile::link(tree.Path("Library/outside.pdf"), tree.Path("Plant/Unit2/outside.pdf")));
        tree.WriteFile("Plant/Unit1/markup.xml",
                       "<?xml version=\"1.0\"?>\n<mv:Markups>\n"
                       "  <mv:Markup><mv:Url>..\\..\\Library\\missing.pdf</mv:Url></mv:Markup>\n"
                       "</mv:Markups>\n");
    }

    template <typename T>
    T* Find(const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<CFerroloWindow> window;
};

TEST_F(WindowOutcome, ARunWithErrorsSaysThePackageIsMadeAndListsTheProblemsErrorsFirst)
{
    WriteProblems();
    window->SetFieldTexts(source, package);
    PressAndWait(*window, "prepareButton");

    // The closing box keeps the run's own words, and says below them what was made.
    ASSERT_EQ(messages.size(), 1);
    const QString closing = messages.at(0).text;
    EXPECT_TRUE(closing.startsWith(LoadResourceString(IDS_PACKING_ERRORS))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("\n\nPackage made: ") + Quoted(package)))
        << closing.toStdString();
    EXPECT_TRUE(closing.endsWith(QStringLiteral("The problems are listed in the window, errors first.")));

    const QStringList lines = Find<QLabel>("resultText")->text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("Package made: ") + Quoted(package)
                                       + QStringLiteral(" (it can be used;")))
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.at(2), QStringLiteral("1 error, 1 warning"));
    EXPECT_EQ(lines.at(3), QStringLiteral("Pack log: ") + Quoted(QDir(package).filePath("PackLog.txt")));
    EXPECT_TRUE(Find<QWidget>("openResultLogButton")->isVisible());

    // The error first, named by its site; the warning after it, until the filter hides it.
    auto* list = Find<QListWidget>("problemList");
    ASSERT_TRUE(list->isVisible());
    const QStringList items = ItemTexts(*list);
    ASSERT_EQ(items.size(), 2) << items.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(items.at(0).startsWith(QStringLiteral("Unit1: Error: failed to find the linked file")))
        << items.at(0).toStdString();
    EXPECT_TRUE(items.at(1).startsWith(QStringLiteral("Unit2: Warning: "))) << items.at(1).toStdString();
    auto* warnings = Find<QCheckBox>("showWarningsBox");
    ASSERT_TRUE(warnings->isVisible());
    warnings->setChecked(false);
    EXPECT_EQ(ItemTexts(*list), QStringList{items.at(0)});
    warnings->setChecked(true);
    EXPECT_EQ(ItemTexts(*list), items);

    // The log itself keeps its own lines, in the order logged, without the window's names.
    QFile log(QDir(package).filePath("PackLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> logLines = log.readAll().split('\n');
    ASSERT_GE(logLines.size(), 2);
    EXPECT_TRUE(logLines.at(0).startsWith("Warning: ")) << logLines.at(0).toStdString();
    EXPECT_TRUE(logLines.at(1).startsWith("Error: failed to find the linked file"));
}

TEST_F(WindowOutcome, ACleanRunListsNoProblemsAndNamesTheChecksumList)
{
    Find<QCheckBox>("checksumsBox")->setChecked(true);
    window->SetFieldTexts(source, package);
    PressAndWait(*window, "prepareButton");

    // The clean run's own message says it all.
    ASSERT_EQ(MessageTexts(), QStringList{LoadResourceString(IDS_PACKAGE_GENERATED) + Quoted(package)});
    EXPECT_FALSE(Find<QWidget>("problemList")->isVisible());
    const QString text = Find<QLabel>("resultText")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("0 errors, 0 warnings")));
    EXPECT_TRUE(text.contains(QStringLiteral("Checksums: ") + Quoted(QDir(package).filePath("SHA256SUMS"))))
        << text.toStdString();
}

TEST_F(WindowOutcome, AGlobalRunSaysItWroteSWLocationIntoTheSourceAndAnOrdinaryOneDoesNot)
{
    tree.WriteFile("Plant/SiteMap.htm", "<html/>");
    tree.WriteFile("Plant/SiteMap.png", "png");
    window->SetFieldTexts(source, package);
    const QString written = QStringLiteral("Written into the source: ")
                            + Quoted(QDir(source).filePath("SWLocation.xml"));

    // The checksum box does not apply to a Global run: it shows so while one runs, and the
    // choice comes back after it.
    auto* checksums = Find<QCheckBox>("checksumsBox");
    checksums->setChecked(true);
    bool checkedDuringRun = true;
    bool enabledDuringRun = true;
    duringMessage = [&] {
        checkedDuringRun = checksums->isChecked();
        enabledDuringRun = checksums->isEnabled();
    };

    PressAndWait(*window, "prepareGlobalButton");
    duringMessage = nullptr;
    EXPECT_FALSE(checkedDuringRun);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(checksums->isChecked());
    EXPECT_TRUE(window->Dialog().m_bWriteChecksums);
    ASSERT_TRUE(QFile::exists(QDir(source).filePath("SWLocation.xml")));
    QString text = Find<QLabel>("resultText")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Archive made: ")
                                + Quoted(QDir(package).filePath("Archive/Plant.zpk"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(written)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Checksums:")));

    // An ordinary run writes nothing into the source.
    checksums->setChecked(false);
    window->SetFieldTexts(source, tree.Path("Ordinary"));
    PressAndWait(*window, "prepareButton");
    text = Find<QLabel>("resultText")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Package made: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Written into the source"))) << text.toStdString();
}

TEST(RunResultWords, AGlobalRunWithoutAnArchiveSaysNoneWasMade)
{
    RunResult result;
    result.global = true;
    result.errors = 1;
    result.log = QStringLiteral("/out/PackLog.txt");
    result.problems = {{true, QString(), QStringLiteral("Error: failed to save /out/Archive/Plant.zpk")}};
    EXPECT_EQ(RunHeadline(result),
              QStringLiteral("No archive was made: the archive could not be written (see the pack log)."));
    EXPECT_TRUE(ClosingMessageTail(result).startsWith(RunHeadline(result)));
    EXPECT_TRUE(RunResultText(result).contains(QStringLiteral("1 error, 0 warnings")));
}

TEST(ByteRate, ShowsTheRateOfOnePhaseOnceItHasGoneOnForASecond)
{
    CByteRate rate;
    rate.Report({WorkPhase::Copying, QString(), 0, 100 << 20, true}, 1000);
    rate.Report({WorkPhase::Copying, QString(), 10 << 20, 100 << 20, true}, 1500);
    EXPECT_TRUE(rate.Text().isEmpty());
    rate.Report({WorkPhase::Copying, QString(), 40 << 20, 100 << 20, true}, 3000);
    EXPECT_EQ(rate.Text(), FormatBytes(20 << 20) + QStringLiteral("/s"));
    // A new phase starts its own rate; work counted in entries has none.
    rate.Report({WorkPhase::Archiving, QString(), 0, 100 << 20, true}, 3000);
    EXPECT_TRUE(rate.Text().isEmpty());
    rate.Report({WorkPhase::Deleting, QString(), 5, 0, false}, 3000);
    rate.Report({WorkPhase::Deleting, QString(), 500, 0, false}, 6000);
    EXPECT_TRUE(rate.Text().isEmpty());
}

TEST(CheckReportOrder, PutsTheVerdictAndTheProblemsBeforeTheDetails)
{
    const QString report = QStringLiteral("Dry run of \"Prepare for Vantora\": nothing is written.\n"
                                          "Source folder:  /p\n"
                                          "Sites found: 120\n"
                                          "A run would log these errors:\n"
                                          "  Error: failed to find the linked file: /x\n"
                                          "A run would log these warnings:\n"
                                          "  Warning: w\n"
                                          "Verdict: a run would succeed and log 1 error(s).\n");
    EXPECT_EQ(VerdictFirst(report),
              QStringLiteral("Dry run of \"Prepare for Vantora\": nothing is written.\n"
                             "Verdict: a run would succeed and log 1 error(s).\n"
                             "\n"
                             "A run would log these errors:\n"
                             "  Error: failed to find the linked file: /x\n"
                             "A run would log these warnings:\n"
                             "  Warning: w\n"
                             "\n"
                             "Source folder:  /p\n"
                             "Sites found: 120\n"));
    // Without problems the details follow the verdict; a text without a verdict stays.
    EXPECT_EQ(VerdictFirst(QStringLiteral("T\nSites found: 1\nVerdict: a run would succeed.\n")),
              QStringLiteral("T\nVerdict: a run would succeed.\n\nSites found: 1\n"));
    EXPECT_EQ(VerdictFirst(QStringLiteral("T\nno verdict\n")), QStringLiteral("T\nno verdict\n"));
}
