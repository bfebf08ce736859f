// The preflight: what a packing run would check and find, looked at without writing anything.
// It takes the same folders, rules and texts as the run (input checks, site discovery, the
// space check's measure, the Global leave-out rules, the linked-file lookup and naming), but
// creates no folder, writes no SWLocation.xml, stores no settings and only reads the markup
// store. It never asks: it says which questions a run would ask.
#pragma once

#include "markup/LinkedFiles.h"
#include "pack/EarlierContent.h"
#include "pack/InputChecks.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

// One link of a site's markup that names a local file (web addresses are not listed).
struct PreflightLink {
    QString linkText;    // the text of the link element, as written
    QString path;        // the file it names, as the run looks it up
    bool found = false;  // whether the run finds that file
    bool partOfPackage = false;  // found, but part of what the run writes: not gathered
    // What the run does with it: gathered (Known, InPlace, Copy), or why it is not.
    LinkedFileAction action = LinkedFileAction::NotFound;
    QString storedName;  // the name it gets in the shared data folder, when found
    QString replacedBy;  // Global: the different file of the same name that the package holds
                         // in its place, so that the link shows that file; empty otherwise
};

struct PreflightSite {
    QString name;        // the site folder's name
    QString folder;      // its full path in the source
    QString markupFile;  // the markup the run reads links from (the stored one, or the site's
                         // own markup.xml); empty when there is none to read
    bool markupFromStore = false;  // the markup is the one the viewer stored on this computer
    std::vector<PreflightLink> links;
};

// What the input checks would do with the package folder.
enum class PackageFolderAction {
    None,    // not reached: the folders were refused first
    Create,  // nothing there yet: it would be created with its parents
    Use,     // an empty folder: used as it is
    Empty,   // a folder with content: emptied after two questions
};

// What an ordinary run would do with the content of an earlier package in its folder.
enum class EarlierPackageAction {
    None,          // no earlier content, or a Global run (its staging folder is emptied)
    KeptAside,     // kept beside the folder until the new package is complete
    EmptiedFirst,  // deleted before the copy: no room for both, or it cannot be kept aside
};

// Who answers the questions that a run would ask.
enum class QuestionAnswers {
    ByOption,  // the command line's options, for a run without a person (--yes or its absence)
    ByUser,    // the user of the window, asked during the run
};

// A question that a run would ask, and how each host answers it: the window asks its user;
// the command line answers it by its options.
struct PreflightQuestion {
    QString text;     // the question as a run would ask it
    bool answeredYes; // how the command line with the same options answers it without a person
    QString refusal;  // why that run would be refused when it answers No (then also among the
                      // report's refusals); empty when it answers Yes
};

struct FileTotals {
    quint64 files = 0;
    quint64 bytes = 0;
};

enum class PreflightVerdict {
    Succeeds,    // a run would succeed without logging an error
    LogsErrors,  // a run would succeed and log errors
    Refused,     // a run would be refused or stopped before the pack log
};

struct PreflightReport {
    bool global = false;
    QString sourceFolder;
    QString packageFolder;  // the run's package folder (Global: <location>/Package/<name>)
    QString archivePath;    // Global: where the archive would be written

    // Why a run would not get to the pack log, in the order of checking, with the command
    // line's answers to the questions.
    QStringList refusals;
    PackageFolderAction packageAction = PackageFolderAction::None;
    quint64 packageFolderBytes = 0;  // what the package folder holds now (action Empty)
    EarlierPackageAction earlierAction = EarlierPackageAction::None;
    // Ordinary mode: what a killed run of this user left beside the package folder, which a run
    // settles before it looks at the folder (PutBack or Deleted; None with an empty folder).
    QString leftoverFolder;
    EarlierLeftover leftoverAction = EarlierLeftover::None;
    ArchiveAction archiveAction = ArchiveAction::None;
    std::vector<PreflightQuestion> questions;
    bool scanWorldFileWritten = false;  // Global: SWLocation.xml would be (re)written

    // The sites of the source, as a run counts them; those whose metadata the copy leaves out
    // have no markup, since the run's markup step does not walk them.
    std::vector<PreflightSite> sites;
    // Global: the package's GeoTags.xml, which the run rewrites after the sites' markups
    // (empty when the source has none), and its links as the run would gather them.
    QString geoTagsFile;
    std::vector<PreflightLink> geoTagLinks;

    bool measured = false;    // the source folder could be measured (the totals below hold)
    FileTotals dataSet;       // everything below the source folder: what the space check needs
    FileTotals copied;        // what the copy takes (ordinary: the data set; Global: kept)
    // Ordinary mode, into an earlier package: of `copied`, what the record of its copy proves
    // unchanged on both sides, which the run takes from it instead of copying (none with
    // `fullCopy`).
    FileTotals kept;
    bool fullCopy = false;
    FileTotals leftOut;       // Global: what the copy leaves out
    bool freeKnown = false;
    quint64 freeBytes = 0;    // free to the user on the package folder's file system, now

    // The pack-log lines that a run would add, as far as they can be foreseen without
    // writing: linked files not found, markups that cannot be read, site metadata problems,
    // entries the copy leaves out, and the lines of the two lists below.
    QStringList errors;
    QStringList warnings;
    // Of the warnings: the links that bring in content from outside the source folder.
    QStringList outsideLinks;
    // Of the warnings: names the recipient's Windows cannot hold (left out of an archive),
    // takes for another name of the same folder, or paths in the package it cannot reach.
    QStringList windowsNames;

    // The refusals of a run whose questions `answers` answer: ByOption all of `refusals`;
    // ByUser those that no question accounts for, since the user answers them during the run.
    QStringList Refusals(QuestionAnswers answers) const;
    PreflightVerdict Verdict(QuestionAnswers answers = QuestionAnswers::ByOption) const;
};

// Looks at `sourceFolder` and `packageLocation` (absolute, clean, no trailing separator) as
// the ordinary command, or with `global` the Global command, would. `answerYes` stands for
// --yes: without it a question counts as answered No, as a run without a person answers it;
// `force` stands for --force, without which --yes answers No to emptying sites that are no
// earlier package of the source. Changes nothing on disk.
// `fullCopy` stands for --full: every file copied anew.
PreflightReport RunPreflight(const QString& sourceFolder, const QString& packageLocation,
                             bool global, bool answerYes, bool force = false,
                             bool fullCopy = false);
