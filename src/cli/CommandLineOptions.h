// The options of ferrolo, in one table: the parser, the usage text and its synopsis are made
// from it, and a test holds the manual page and the shell completions to it. An option is added
// as one row here and one line in OptionsFrom (cli/CommandLine.cpp).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The commands an option belongs to.
enum OptionCommands : unsigned {
    kPackCommand = 1,    // the two prepare commands, and their dry run
    kVerifyCommand = 2,  // --verify
    kInfoCommand = 4,    // --help and --version, which end the program at once
};

struct CommandLineOptionSpec {
    char shortName;          // '\0' when it has none
    const char* longName;
    unsigned commands;       // OptionCommands
    const char* within;      // the option it goes with (--force with --yes); nullptr for none
    const char* help;        // its text in the usage, one paragraph
    const char* summary;     // a short phrase, as shell completions show it
};

// Every option, in the order of the usage text.
const std::vector<CommandLineOptionSpec>& CommandLineOptionSpecs();

// "--yes"; and "-y" for the short name.
QString LongOptionName(const CommandLineOptionSpec& spec);
QString ShortOptionName(const CommandLineOptionSpec& spec);

// The option's names as QCommandLineOption takes them ("y", "yes").
QStringList OptionNames(const CommandLineOptionSpec& spec);

// The whole usage text that --help prints.
QString UsageText();
