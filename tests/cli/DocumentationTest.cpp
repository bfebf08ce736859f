// The manual page and the shell completions of ferrolo held to the option table that its parser
// and --help are made from, and the manual page's JSON keys to the documents the program prints:
// an option added, moved or dropped in one of them and not in the others fails here.
#include "CliFixture.h"
#include "cli/CommandLineOptions.h"
#include "cli/Reports.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString PackagingFile(const char* relative)
{
    QFile file(QStringLiteral(FERROLO_SOURCE_DIR "/../packaging/") + QLatin1String(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return QString::fromUtf8(file.readAll());
}

// The manual page's source as it reads: "\-" is a minus, "\%" only keeps a word whole.
QString ManualPage()
{
    return PackagingFile("man/ferrolo.1.in")
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .remove(QStringLiteral("\\%"));
}

// The text of the section `.SH name`, up to the next one.
QString Section(const QString& page, const QString& name)
{
    const QString head = QStringLiteral(".SH ") + name + QLatin1Char('\n');
    const int start = page.indexOf(head);
    EXPECT_GE(start, 0) << name.toStdString();
    const int end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start + head.size(), end < 0 ? -1 : end - start - head.size());
}

// Every match of `expression` in `text`, in order (Qt 5 has no range over globalMatch).
QList<QRegularExpressionMatch> MatchesIn(const QRegularExpression& expression, const QString& text)
{
    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator found = expression.globalMatch(text);
    while (found.hasNext())
        matches.append(found.next());
    return matches;
}

// The option names in `text`: "--dry-run", "-y"; a lone "--" is none.
QSet<QString> OptionsIn(const QString& text)
{
    static const QRegularExpression option(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*[a-z]|-[a-z])(?![\\w-])"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : MatchesIn(option, text))
        names.insert(match.captured(1));
    return names;
}

// The names of the table's options that belong to one of `commands`: long ones, and with
// `withShort` the short ones too.
QSet<QString> TableOptions(unsigned commands, bool withShort)
{
    QSet<QString> names;
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        if (!(spec.commands & commands))
            continue;
        names.insert(LongOptionName(spec));
        if (withShort && spec.shortName)
            names.insert(ShortOptionName(spec));
    }
    return names;
}

const unsigned kEveryCommand = kPackCommand | kVerifyCommand | kInfoCommand;

std::string Names(const QSet<QString>& names)
{
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(QLatin1Char(' ')).toStdString();
}

TEST(ManualPage, SynopsisGivesEachCommandItsOptions)
{
    const QStringList commands =
        Section(ManualPage(), QStringLiteral("SYNOPSIS")).split(QStringLiteral("\n.br\n"));
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(Names(OptionsIn(commands[0])), Names(TableOptions(kPackCommand, false)));
    EXPECT_EQ(Names(OptionsIn(commands[1])), Names(TableOptions(kVerifyCommand, false)));
    EXPECT_EQ(Names(OptionsIn(commands[2])), Names(TableOptions(kInfoCommand, false)));
}

TEST(ManualPage, OptionsSectionDescribesEveryOptionOnceWithItsShortName)
{
    const QStringList items =
        Section(ManualPage(), QStringLiteral("OPTIONS")).split(QStringLiteral(".TP\n"));
    QSet<QString> described;
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        int entries = 0;
        for (const QString& item : items) {
            const QSet<QString> tag = OptionsIn(item.section(QLatin1Char('\n'), 0, 0));
            if (!tag.contains(LongOptionName(spec)))
                continue;
            ++entries;
            QSet<QString> expected{LongOptionName(spec)};
            if (spec.shortName)
                expected.insert(ShortOptionName(spec));
            EXPECT_EQ(Names(tag), Names(expected));
        }
        EXPECT_EQ(entries, 1) << spec.longName;
    }
    for (const QString& item : items)
        described.unite(OptionsIn(item.section(QLatin1Char('\n'), 0, 0)));
    EXPECT_EQ(Names(described), Names(TableOptions(kEveryCommand, true)));
}

// The completions' option lists: what is offered before a command is chosen, and after
// --verify (without --verify itself, which a completion need not offer twice).
struct OfferedOptions {
    QSet<QString> general;
    QSet<QString> afterVerify;
};

OfferedOptions BashOffers()
{
    static const QRegularExpression words(QStringLiteral("compgen -W '([^']*)'"));
    QStringList lists;
    for (const QRegularExpressionMatch& match : MatchesIn(words, PackagingFile("completion/ferrolo.bash")))
        lists.append(match.captured(1));
    EXPECT_EQ(lists.size(), 2);
    return {OptionsIn(lists.value(1)), OptionsIn(lists.value(0))};
}

// Zsh: the option specs (quoted lines) of the block for --verify, then of the others; the
// exclusion lists and descriptions are left out. Each description is checked against the table.
OfferedOptions ZshOffers()
{
    static const QRegularExpression spec(QStringLiteral("^\\s*('\\([^)]*\\)')?(.*?)'?\\[([^\\]]*)\\]'"),
                                         QRegularExpression::MultilineOption);
    const QStringList blocks = PackagingFile("completion/_ferrolo").split(QStringLiteral("\nfi\n"));
    EXPECT_EQ(blocks.size(), 2);
    QSet<QString> offered[2];
    for (int i = 0; i < 2; ++i) {
        for (const QRegularExpressionMatch& match : MatchesIn(spec, blocks.value(i))) {
            const QSet<QString> names = OptionsIn(match.captured(2));
            offered[i].unite(names);
            for (const CommandLineOptionSpec& option : CommandLineOptionSpecs()) {
                if (names.contains(LongOptionName(option))) {
                    EXPECT_EQ(match.captured(3), QString::fromLatin1(option.summary)) << option.longName;
                }
            }
        }
    }
    return {offered[1], offered[0]};
}

// Fish: every option's line, under its condition: none, only after --verify, or only before.
OfferedOptions FishOffers()
{
    static const QRegularExpression line(
        QStringLiteral("^complete -c ferrolo (-n ('not __ferrolo_verifying'|__ferrolo_verifying) )?"
                       "((-s [a-z] )?-l [a-z-]+) -d '([^']*)'$"),
        QRegularExpression::MultilineOption);
    OfferedOptions offered;
    for (const QRegularExpressionMatch& match : MatchesIn(line, PackagingFile("completion/ferrolo.fish"))) {
        const QString names = match.captured(3)
                                  .replace(QStringLiteral("-s "), QStringLiteral("-"))
                                  .replace(QStringLiteral("-l "), QStringLiteral("--"));
        const QSet<QString> options = OptionsIn(names);
        const QString condition = match.captured(2);
        if (condition != QLatin1String("__ferrolo_verifying"))
            offered.general.unite(options);
        if (!condition.startsWith(QLatin1String("'not")))
            offered.afterVerify.unite(options);
        for (const CommandLineOptionSpec& option : CommandLineOptionSpecs()) {
            if (options.contains(LongOptionName(option))) {
                EXPECT_EQ(match.captured(5).toLower(), QString::fromLatin1(option.summary).toLower())
                    << option.longName;
            }
        }
    }
    return offered;
}

TEST(ShellCompletions, OfferEachCommandsOptionsAsTheTableHasThem)
{
    QSet<QString> afterVerify = TableOptions(kVerifyCommand, true);
    afterVerify.remove(QStringLiteral("--verify"));
    const struct {
        const char* shell;
        OfferedOptions offered;
    } shells[] = {{"bash", BashOffers()}, {"zsh", ZshOffers()}, {"fish", FishOffers()}};
    for (const auto& shell : shells) {
        QSet<QString> offeredAfterVerify = shell.offered.afterVerify;
        offeredAfterVerify.remove(QStringLiteral("--verify"));
        EXPECT_EQ(Names(shell.offered.general), Names(TableOptions(kEveryCommand, true))) << shell.shell;
        EXPECT_EQ(Names(offeredAfterVerify), Names(afterVerify)) << shell.shell;
    }
}

// The keys the manual page lists for each kind of document, in the order of its entries under
// JSON: a run, a dry run, a check.
std::vector<QSet<QString>> ManualJsonKeys()
{
    static const QRegularExpression key(QStringLiteral("^\\.IR (\\w+) [,.]$"));
    std::vector<QSet<QString>> kinds;
    const QStringList items = Section(ManualPage(), QStringLiteral("JSON")).split(QStringLiteral(".TP\n"));
    for (int i = 1; i < items.size(); ++i) {
        QSet<QString> keys;
        // The keys come one a line after the entry's tag, before its other words.
        for (const QString& line : items[i].split(QLatin1Char('\n')).mid(1)) {
            const QRegularExpressionMatch match = key.match(line);
            if (!match.hasMatch())
                break;
            keys.insert(match.captured(1));
        }
        kinds.push_back(keys);
    }
    return kinds;
}

QSet<QString> KeysOf(const QJsonObject& json)
{
    const QStringList keys = json.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

class ManualJsonTest : public CliFixture {};

TEST_F(ManualJsonTest, KeysAreThoseOfTheDocumentsAndEachHasASchemaVersion)
{
    const std::vector<QSet<QString>> manual = ManualJsonKeys();
    ASSERT_EQ(manual.size(), 3u);

    std::vector<QJsonObject> documents;
    ASSERT_EQ(Run({QStringLiteral("--json"), QStringLiteral("-y"), Sample(), Out()}), kExitPacked)
        << m_errors.toStdString();
    const QJsonObject run = OutputJson();
    EXPECT_EQ(Names(KeysOf(run)), Names(manual[0]));
    // A source no run packed has the keys of a run.
    EXPECT_EQ(Names(KeysOf(UnrunResultJson(Sample(), false, QStringLiteral("refused"), kExitRefused,
                                           QStringLiteral("refused")))),
              Names(manual[0]));
    documents.push_back(run);

    m_output.clear();
    Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), m_tree.Path(QStringLiteral("dry"))});
    const QJsonObject dryRun = OutputJson();
    EXPECT_EQ(Names(KeysOf(dryRun)), Names(manual[1]));
    documents.push_back(dryRun);

    m_output.clear();
    ASSERT_EQ(Run({QStringLiteral("--verify"), QStringLiteral("--json"), Out()}), kExitPacked)
        << m_output.toStdString();
    const QJsonObject check = OutputJson();
    EXPECT_EQ(Names(KeysOf(check)), Names(manual[2]));
    documents.push_back(check);

    // Each document of a list of several sources too.
    m_output.clear();
    m_tree.WriteFile(QStringLiteral("Other/readme.txt"), "no sites");
    Run({QStringLiteral("--dry-run"), QStringLiteral("--json"), Sample(), m_tree.Path(QStringLiteral("Other")),
         m_tree.Path(QStringLiteral("many"))});
    for (const QJsonValue& report : OutputJsonList())
        documents.push_back(report.toObject());
    ASSERT_EQ(documents.size(), 5u);
    for (const QJsonObject& document : documents)
        EXPECT_EQ(document.value(QStringLiteral("schemaVersion")).toInt(), 1);
}

} // namespace
