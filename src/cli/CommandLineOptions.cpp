/*
 * Builds the --help text from the option table and some fixed paragraphs, and spells option names
 * for other code. UsageText puts four blocks together: synopsis, description, option list, and the
 * paragraphs on exit statuses and --verify. The synopsis and the option list both walk
 * CommandLineOptionSpecs, so they follow its rows, while the fixed paragraphs have to be kept in
 * step by hand. Wrapped breaks the lines and ends its result with a newline, which its callers
 * rely on when they place blank lines.
 */
#include "cli/CommandLineOptions.h"

namespace {

constexpr int kLineWidth = 79;
// Where an option's text starts in the usage, after its names.
constexpr int kOptionTextColumn = 19;

// The usage's paragraphs around the synopsis and the options, each wrapped to the line width.
const char* const kDescription[] = {
    "Packs the Vantora sites of SOURCE into PACKAGE_LOCATION (\"Prepare for Vantora\"), or with "
    "--global into PACKAGE_LOCATION/Archive/<name>.zpk (\"Prepare for Vantora Global\", which "
    "also writes SWLocation.xml into SOURCE). Prints the package folder or the archive it made "
    "on standard output; messages go to standard error.",
    "Several sources are packed in turn, each ordinary run into PACKAGE_LOCATION/<source name>, "
    "each Global run into PACKAGE_LOCATION, with one result line each on standard error; two "
    "sources of one name are refused before anything runs.",
};

// Adjacent literals join into one paragraph and a comma starts the next, so a dropped comma would
// merge two. The text is read as Latin-1 and split at single spaces: keep it ASCII, as a doubled
// space would leave a stray blank in the output.
const char* const kStatusesAndVerify[] = {
    "Exit status: 0 done, 1 done with errors logged (see PackLog.txt), 2 refused or stopped "
    "(also when another run packs into the same folder), 3 nothing usable made (the archive "
    "could not be written), 64 wrong command line, 129/130/143 stopped by SIGHUP (the terminal "
    "closed)/SIGINT/SIGTERM (the unfinished package removed and an earlier package put back; "
    "when it cannot be, a message names the folder left).",
    "With --dry-run: 0 a run would succeed, 1 it would log errors, 2 it would be refused. With "
    "several sources: the worst status of the runs, which is the highest (a stop by a signal, "
    "then nothing made, refused, errors logged, done); a stop by a signal ends the command, and "
    "the sources after it are not packed.",
    "--verify checks a package folder or .zpk archive that was received, and writes nothing: "
    "every byte (the archive's CRC-32s, or the folder's SHA256SUMS; a folder without one is "
    "checked for its meaning only, and the verdict says that its files' contents were not "
    "checked: pack with --checksums to send one that can be), the sites, their documents and "
    "GUIDs, and every link. Nothing outside a package folder is opened: a link in it that leads "
    "out, a pipe or a device is damage. A path that is a link is checked as what it leads to. It "
    "prints one line per problem, then a verdict (--json: one document). Exit status: 0 sound "
    "(for a folder without SHA256SUMS: in its meaning), 1 problems found, 2 cannot be read.",
};

// Lays `words` out in lines of at most kLineWidth characters, the first starting with
// `first`, the others with `indent` spaces; a word longer than a line keeps a line of its own.
QString Wrapped(const QStringList& words, const QString& first, int indent)
{
    // `first` has to bring its own trailing space, because the first word follows it with neither
    // a separator nor a width check.
    QString text = first;
    int lineStart = 0;
    bool lineEmpty = true;
    for (const QString& word : words) {
        // The 1 is the space before the word. On a line of 70 characters a word of 8 still fits
        // (79), while one of 9 would make 80 and moves down.
        if (!lineEmpty && text.size() - lineStart + 1 + word.size() > kLineWidth) {
            text += QLatin1Char('\n');
            // Taken before the indent is added, so that the indent counts towards the line's
            // width.
            lineStart = int(text.size());
            text += QString(indent, QLatin1Char(' '));
            lineEmpty = true;
        }
        if (!lineEmpty)
            text += QLatin1Char(' ');
        text += word;
        lineEmpty = false;
    }
    return text + QLatin1Char('\n');
}

// "[--yes [--force]]": the option and those that go with it.
QString SynopsisItem(const CommandLineOptionSpec& spec)
{
    QString item = QLatin1Char('[') + LongOptionName(spec);
    for (const CommandLineOptionSpec& companion : CommandLineOptionSpecs()) {
        // Compares the text, not the pointers, since the two names are separate literals. Nesting
        // goes one level deep: a companion of a companion would not be listed.
        if (companion.within && qstrcmp(companion.within, spec.longName) == 0)
            item += QStringLiteral(" [") + LongOptionName(companion) + QLatin1Char(']');
    }
    return item + QLatin1Char(']');
}

// The optional options of `command` as synopsis items; `selector` is the option that names
// the command, which is written bare in front.
QStringList SynopsisItems(OptionCommands command)
{
    QStringList items;
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        // A row that belongs to this command alone is its selector. For kVerifyCommand that is
        // "verify", as "json" and "quiet" also carry kPackCommand; it is put in front because
        // those rows come earlier in the table. Packing has no selector, and without the exception
        // its own options, such as --global, would be written bare.
        if (spec.commands == unsigned(command) && command != kPackCommand)
            items.prepend(LongOptionName(spec));
        else if ((spec.commands & command) && !spec.within)
            items.append(SynopsisItem(spec));
    }
    return items;
}

QString Synopsis()
{
    const QString program = QStringLiteral("ferrolo");
    const QString usage = QStringLiteral("usage: ");
    // 7 + 7 + 1 = 15, the column after "usage: ferrolo ", so continued lines start under the first
    // item.
    const int indent = int(usage.size() + program.size()) + 1;
    QStringList info;
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        if (spec.commands & kInfoCommand)
            info.append(LongOptionName(spec));
    }
    // Blanks as wide as "usage: " keep the program's name in one column over the three forms.
    const QString others = QString(int(usage.size()), QLatin1Char(' ')) + program + QLatin1Char(' ');
    return Wrapped(SynopsisItems(kPackCommand) + QStringList{QStringLiteral("SOURCE..."),
                                                              QStringLiteral("PACKAGE_LOCATION")},
                   usage + program + QLatin1Char(' '), indent)
           + Wrapped(SynopsisItems(kVerifyCommand) + QStringList{QStringLiteral("PACKAGE_FOLDER_OR_ZPK")},
                     others, indent)
           + others + info.join(QStringLiteral(" | ")) + QLatin1Char('\n');
}

// "  -y, --yes        answer Yes…", the text wrapped below its start.
QString OptionLine(QString names, const char* help)
{
    // Names of up to 18 characters are padded to the text column, which leaves at least one blank
    // before the text. The longest now, "      --checksums", has 17.
    names = names.size() < kOptionTextColumn
                ? names.leftJustified(kOptionTextColumn)
                : names + QLatin1Char('\n') + QString(kOptionTextColumn, QLatin1Char(' '));
    return Wrapped(QString::fromLatin1(help).split(QLatin1Char(' ')), names, kOptionTextColumn);
}

QString OptionLines()
{
    QString lines;
    for (const CommandLineOptionSpec& spec : CommandLineOptionSpecs()) {
        // Both forms take six characters, "  -y, " or six blanks, so the long names line up.
        const QString shortNames =
            spec.shortName ? QStringLiteral("  ") + ShortOptionName(spec) + QStringLiteral(", ")
                           : QStringLiteral("      ");
        lines += OptionLine(shortNames + LongOptionName(spec), spec.help);
    }
    // "--" has no row in the table, so its line is added by hand with the same six blanks.
    return lines + OptionLine(QStringLiteral("      --"),
                              "what follows is a folder, even when it begins with -");
}

// N is deduced from the array, so a paragraph added to it is printed without a count to update.
template <size_t N>
QString Paragraphs(const char* const (&paragraphs)[N])
{
    QStringList wrapped;
    for (const char* paragraph : paragraphs)
        wrapped.append(Wrapped(QString::fromLatin1(paragraph).split(QLatin1Char(' ')), QString(), 0));
    // Each paragraph already ends its last line, so the joining newline becomes an empty line
    // between two paragraphs, with none after the last.
    return wrapped.join(QLatin1Char('\n'));
}

} // namespace

// The table is built on the first call and stays unchanged until the program ends, so references
// to its rows may be kept.
const std::vector<CommandLineOptionSpec>& CommandLineOptionSpecs()
{
    // A row's `within` must equal another row's longName exactly, or the option vanishes from the
    // synopsis, though the option list still shows it.
    static const std::vector<CommandLineOptionSpec> specs = {
        {'\0', "global", kPackCommand, nullptr,
         "make the Global archive instead of a package folder",
         "make the Global archive instead of a package folder"},
        {'y', "yes", kPackCommand, nullptr,
         "answer Yes to every question (such as emptying a non-empty package folder), except "
         "emptying a folder with Vantora sites that this program did not pack from the same "
         "SOURCE (the folder of a run from it that never finished, as this user's records "
         "show, counts as packed; a marker line alone does not)",
         "answer Yes to every question"},
        {'\0', "force", kPackCommand, "yes", "with --yes, empty such a folder too",
         "with --yes, also empty a folder with sites this program did not pack from SOURCE"},
        {'n', "dry-run", kPackCommand, nullptr,
         "check everything a run would check and write nothing: the input checks, the sites, "
         "what would be copied, the space, every site's linked files",
         "check everything a run would check and write nothing"},
        {'\0', "json", kPackCommand | kVerifyCommand, nullptr,
         "print one JSON document on standard output instead (the run's result, the dry "
         "run's report or the check's report; with several sources a list of them)",
         "print one JSON document on standard output"},
        {'q', "quiet", kPackCommand | kVerifyCommand, nullptr,
         "print only errors on standard error, no progress line, and no question that an "
         "option or the lack of a terminal answered",
         "print only errors, and no progress line"},
        {'\0', "remember", kPackCommand, nullptr,
         "store the two folders for the window, as a run in the window does",
         "store the two folders for the window"},
        {'\0', "checksums", kPackCommand, nullptr,
         "write SHA256SUMS at the top of the package folder, which `sha256sum -c` and "
         "--verify check (not with --global: an archive carries its own checks)",
         "write SHA256SUMS of every file into the package folder"},
        {'\0', "full", kPackCommand, nullptr,
         "copy every file anew; without it a run into the folder of an earlier package of "
         "SOURCE keeps each file that changed neither in SOURCE nor in the package since this "
         "program copied it (as a hard link, not a copy)",
         "copy every file anew, keeping nothing of the earlier package"},
        {'\0', "verify", kVerifyCommand, nullptr,
         "check the package folder or .zpk archive given, and write nothing (below)",
         "check a package folder or a .zpk archive and write nothing"},
        {'\0', "version", kInfoCommand, nullptr, "print the program's version and exit",
         "print the version and exit"},
        {'h', "help", kInfoCommand, nullptr, "print this usage and exit",
         "print the usage and exit"},
    };
    return specs;
}

QString LongOptionName(const CommandLineOptionSpec& spec)
{
    return QStringLiteral("--") + QLatin1String(spec.longName);
}

// Empty for an option without a short name, so callers that add punctuation check shortName first,
// as OptionLines does.
QString ShortOptionName(const CommandLineOptionSpec& spec)
{
    return spec.shortName ? QStringLiteral("-") + QLatin1Char(spec.shortName) : QString();
}

QStringList OptionNames(const CommandLineOptionSpec& spec)
{
    QStringList names;
    // Without this check an option that has no short name would get one made of a NUL character.
    // The names carry no dashes, as QCommandLineOption rejects names that begin with one.
    if (spec.shortName)
        names.append(QString(QLatin1Char(spec.shortName)));
    names.append(QLatin1String(spec.longName));
    return names;
}

// Every block ends with a newline, so the one added between two blocks shows as an empty line, and
// the whole text ends with a single newline.
QString UsageText()
{
    return Synopsis() + QLatin1Char('\n') + Paragraphs(kDescription) + QLatin1Char('\n')
           + OptionLines() + QLatin1Char('\n') + Paragraphs(kStatusesAndVerify);
}
