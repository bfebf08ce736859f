// What the command line says about how a run ended: the folder and field under a refusal's
// own text, the "reason" of every result but a clean one, and what a No to a question left
// undone.
#include "CliFixture.h"

#include "support/Messages.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <ostream>

namespace {

// Bit flags: a row can name both folders as kSource | kPackage, which is 3, and the test checks
// them one by one with &.
enum Fields { kSource = 1, kPackage = 2 };

struct RefusalCase {
    const char* name;
    std::function<void(TempTree&)> arrange;
    bool global;
    const char* source;   // relative to the tree
    const char* package;  // relative to the tree
    // A resource id; the test loads the text through LoadResourceString, so a reworded message
    // needs no change here.
    unsigned message;
    int fields;  // the folders named below the message
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same one as RefusalCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusalCase& row, std::ostream* os) { *os << row.name; }

class RefusalLinesTest : public CliFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalLinesTest, NameTheFolderAndItsFieldBelowTheOwnTextAndGiveItAsReason)
{
    const RefusalCase& refusal = GetParam();
    refusal.arrange(m_tree);
    QStringList arguments{QStringLiteral("--json")};
    if (refusal.global)
        arguments.append(QStringLiteral("--global"));
    const QString source = m_tree.Path(QLatin1String(refusal.source));
    const QString package = m_tree.Path(QLatin1String(refusal.package));

    EXPECT_EQ(Run(arguments + QStringList{source, package}), kExitRefused);

    // Built as one block and looked for as a whole, so the lines have to follow each other without
    // a gap: the message, then the source, then the package. For package_inside_source, with
    // fields 3, the three lines are expected; for missing_source, with fields 1, the first two.
    QString expected = QStringLiteral("Error: ") + LoadResourceString(refusal.message) + QLatin1Char('\n');
    if (refusal.fields & kSource)
        expected += QStringLiteral("Source folder: ") + source + QLatin1Char('\n');
    // The same argument has two labels: with --global it is the location that receives the
    // archive, otherwise the package folder itself.
    if (refusal.fields & kPackage)
        expected += (refusal.global ? QStringLiteral("Package location: ") : QStringLiteral("Package folder: "))
                    + package + QLatin1Char('\n');
    EXPECT_TRUE(m_errors.contains(expected)) << m_errors.toStdString();
    const QJsonObject result = OutputJson();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("refused"));
    // The reason is the bare message, without the "Error: " in front and without the folder lines.
    EXPECT_EQ(result.value(QStringLiteral("reason")).toString(), LoadResourceString(refusal.message));
}

// For rows that need the sample as it is; RunReasonTest uses it too.
void Nothing(TempTree&) {}

// The blocker rows put a file where a parent folder would be needed, so the package path cannot be
// created below it. Row names end up in the test names, which may hold letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalLinesTest,
    ::testing::Values(
        RefusalCase{"missing_source", Nothing, false, "nowhere", "out", IDS_SELECT_VALID_SOURCE, kSource},
        RefusalCase{"no_sites",
                    [](TempTree& tree) { tree.WriteFile(QStringLiteral("Empty/notes.txt"), "no sites"); },
                    false, "Empty", "out", IDS_NO_VANTORA_DATA, kSource},
        RefusalCase{"package_inside_source", Nothing, false, "Plant", "Plant/out",
                    IDS_PACKAGE_OVERLAPS_SOURCE, kSource | kPackage},
        RefusalCase{"package_below_a_file",
                    [](TempTree& tree) { tree.WriteFile(QStringLiteral("blocker"), "a file"); },
                    false, "Plant", "blocker/out", IDS_PACKAGE_PATH_NOT_FOUND, kPackage},
        RefusalCase{"global_without_site_map",
                    [](TempTree& tree) { QFile::remove(tree.Path(QStringLiteral("Plant/SiteMap.htm"))); },
                    true, "Plant", "out", IDS_SITEMAP_HTM_MISSING, kSource},
        RefusalCase{"global_location_below_a_file",
                    [](TempTree& tree) { tree.WriteFile(QStringLiteral("blocker"), "a file"); },
                    true, "Plant", "blocker/loc", IDS_PACKAGE_PATH_NOT_FOUND, kPackage}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

class SilentRefusalTest : public CliFixture {};

TEST_F(SilentRefusalTest, IsExplainedByWhatTheDryRunFinds)
{
    // A file where the package folder should be: the input checks end without a word.
    const QString package = m_tree.WriteFile(QStringLiteral("out"), "not a folder");
    const QString expected = QStringLiteral("The package folder cannot be read as a folder: ") + package;

    EXPECT_EQ(Run({QStringLiteral("--json"), Sample(), package}), kExitRefused);

    EXPECT_TRUE(m_errors.contains(QStringLiteral("Error: ") + expected + QLatin1Char('\n'))) << m_errors.toStdString();
    EXPECT_EQ(OutputJson().value(QStringLiteral("reason")).toString(), expected);
    // The refused run must leave the file in the way as it was.
    EXPECT_EQ(m_tree.ReadFile(QStringLiteral("out")), QByteArray("not a folder"));
}

// The outcomes that are no refusal of the input checks.
struct ReasonCase {
    const char* name;
    std::function<void(TempTree&)> arrange;
    const char* outcome;
    int status;
    const char* reasonStart;  // nullptr: the reason is null
};

void PrintTo(const ReasonCase& row, std::ostream* os) { *os << row.name; }

class RunReasonTest : public CliFixture, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(RunReasonTest, IsTheMessageThatEndedTheRun)
{
    GetParam().arrange(m_tree);

    EXPECT_EQ(Run({QStringLiteral("--json"), Sample(), Out()}), GetParam().status) << m_errors.toStdString();

    const QJsonObject result = OutputJson();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QLatin1String(GetParam().outcome));
    // value() gives undefined and not null for a missing key, so this keeps a clean run that omits
    // the reason apart from one that reports it as null.
    ASSERT_TRUE(result.contains(QStringLiteral("reason")));
    const QJsonValue reason = result.value(QStringLiteral("reason"));
    if (!GetParam().reasonStart) {
        EXPECT_TRUE(reason.isNull()) << reason.toString().toStdString();
        return;
    }
    // The row gives the beginning, since the text may go on after it. The last check cuts the
    // reason at its first line break: of "There are some errors during packing!\n" and what
    // follows, the first line is looked up in the messages.
    EXPECT_TRUE(reason.toString().startsWith(QLatin1String(GetParam().reasonStart)))
        << reason.toString().toStdString();
    // The same text the message showed.
    EXPECT_TRUE(m_errors.contains(reason.toString().section(QLatin1Char('\n'), 0, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunReasonTest,
    ::testing::Values(
        ReasonCase{"done", Nothing, "done", kExitPacked, nullptr},
        ReasonCase{"done_with_errors",
                   [](TempTree& tree) { QDir(tree.Path(QStringLiteral("Library"))).removeRecursively(); },
                   "done_with_errors", kExitPackedWithErrors, "There are some errors during packing!\n"},
        // A source without sites is refused as the inputs are, no longer "stopped".
        ReasonCase{"no_sites",
                   [](TempTree& tree) {
                       // Both sites go while the Plant folder itself stays, so the source exists
                       // and the refusal is about its content.
                       QDir(tree.Path(QStringLiteral("Plant/Unit1"))).removeRecursively();
                       QDir(tree.Path(QStringLiteral("Plant/Unit2"))).removeRecursively();
                   },
                   "refused", kExitRefused, "No Vantora data found"},
        ReasonCase{"question_answered_no",
                   [](TempTree& tree) { tree.WriteFile(QStringLiteral("out/old.txt"), "earlier work"); },
                   "refused", kExitRefused, "The package folder is not empty!\n"}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// A question answered No: the default shows, and one line says what was not done.
struct NotDoneCase {
    const char* name;
    bool global;
    bool terminal;
    // One line for each question in turn: "y\nn\n" agrees to the first and declines the second,
    // "\n" takes the default, and an empty string leaves the question without input.
    const char* typed;
    const char* question;     // the start of the question answered No
    const char* untouched;    // relative to the tree: what the question was about
};

void PrintTo(const NotDoneCase& row, std::ostream* os) { *os << row.name; }

class NotDoneTest : public CliFixture, public ::testing::WithParamInterface<NotDoneCase> {};

TEST_P(NotDoneTest, OneLineSaysWhatWasNotDone)
{
    const NotDoneCase& answer = GetParam();
    // This file is also what causes the question: it makes the package folder non-empty, or it
    // occupies the archive's name with content that is no archive of this source.
    const QString untouched = m_tree.WriteFile(QLatin1String(answer.untouched), "earlier work");
    // The folder the emptying questions name, or the archive that would be replaced.
    const QString subject = answer.global ? untouched : Out();
    QStringList arguments;
    if (answer.global)
        arguments.append(QStringLiteral("--global"));
    TerminalState terminal;
    terminal.inputIsTerminal = answer.terminal;

    EXPECT_EQ(Run(arguments + QStringList{Sample(), Out()}, terminal, QLatin1String(answer.typed)), kExitRefused);

    const QString notDone = QStringLiteral("Not done: ") + subject
                            + (answer.global ? QStringLiteral(" was not replaced, and nothing was packed.")
                                             : QStringLiteral(" was not emptied, and nothing was packed."));
    // lastIndexOf() returns -1 when the question did not appear; the assertion stops there, as the
    // searches below need a valid start.
    const int question = m_errors.lastIndexOf(QLatin1String(answer.question));
    ASSERT_GE(question, 0) << m_errors.toStdString();
    const int noAnswer = m_errors.indexOf(QStringLiteral(" [y/N] "), question);
    // In-process the typed answer is not echoed: the line may follow the question directly.
    const int line = m_errors.indexOf(notDone + QLatin1Char('\n'), question);
    // Checks the order question, prompt, closing line. Both searches give -1 when the text is
    // missing, which fails here as well because question is at least 0.
    EXPECT_GT(noAnswer, question) << m_errors.toStdString();
    EXPECT_GT(line, noAnswer) << m_errors.toStdString();
    EXPECT_EQ(m_errors.count(QStringLiteral("Not done: ")), 1) << m_errors.toStdString();
    EXPECT_EQ(m_tree.ReadFile(QLatin1String(answer.untouched)), QByteArray("earlier work"));
}

// The no_terminal row types nothing and has no terminal, yet expects the same end as a typed n:
// the default No applies.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotDoneTest,
    ::testing::Values(
        NotDoneCase{"first_question", false, true, "n\n", "The package folder is not empty!", "out/old.txt"},
        NotDoneCase{"second_question", false, true, "y\nn\n", "Are you sure you want to permanently delete",
                    "out/old.txt"},
        NotDoneCase{"no_terminal", false, false, "", "The package folder is not empty!", "out/old.txt"},
        NotDoneCase{"archive_of_another_source", true, true, "\n", "already exists and was not made",
                    "out/Archive/Plant.zpk"}),
    [](const ::testing::TestParamInfo<NotDoneCase>& info) { return std::string(info.param.name); });

} // namespace
