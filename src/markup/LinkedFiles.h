// Free helpers of the linked-files walk: telling web addresses from files, resolving link
// texts that climb with "..", looking up the run's record of copied files, and the one rule
// that rewrites a link, shared by the markup and the geotag walks. None of them shows
// a message; only GatherLink writes to the pack log (through CopyLinkedFile).
#pragma once

#include "markup/MarkupSteps.h"
#include "support/StopToken.h"
#include "platform/PathRules.h"
#include "support/XmlElementTexts.h"

#include <QString>

#include <cstddef>
#include <vector>

// True when `linkText` is to be left alone as a web address: nothing exists at that path, and
// it contains "http:", "www.", ".com", ".org" or ".net" (letter case significant), or it is
// four numbers joined by points. An existing local path is never a web address.
bool IsWebAddress(const QString& linkText);

// True when `text` is not empty and each character is a decimal digit, a "." (at most one) or
// a "-" in first place.
bool IsNumberToken(const QString& text);

// Resolves `relativeText` against `baseFolder`: each ".." anywhere in the text takes one
// folder off the base and the first three characters off the text; the result is the base, a
// separator and what is left of the text, both trimmed first. False (result untouched) when
// the base runs out of separators.
bool ResolveRelativePath(const QString& baseFolder, const QString& relativeText, QString& result,
                         PathStyle style = NativePathStyle());

// True when `name` can only be the name of an entry in one folder, on any system: no
// separator ('/' or '\'), no "..", no drive colon, and no character that a file name cannot
// hold (controls, < > " | ? *). The empty name passes.
bool IsPlainFileName(const QString& name);

// True when `path` lies in a folder of the system rather than of the user's data: below
// /proc, /sys or /dev on POSIX, or a device path (\\.\ or \\?\ not followed by a drive or
// UNC share) on Windows. Letter case is ignored on Windows.
bool IsSystemPath(const QString& path, PathStyle style = NativePathStyle());

// The warning that a linked file at `linkPath` took the place of the file from `replaced` of
// the same name in the shared data folder (a Global package keeps every file's own name).
QString ReplacedLinkedFileWarning(const QString& linkPath, const QString& replaced,
                                  const QString& sharedDataFolder);

// True when the existing entry at `path` is part of what the run writes (`outputs`), as
// written or where links lead: one of its entries, or anything in its folder. A link there
// would carry the run's own output (an earlier archive holding the one before it, a log, the
// whole package) into the package.
bool IsRunOutput(const RunOutputs& outputs, const QString& path);

// What a run from `sourceFolder` into `packageFolder` writes: an ordinary package folder with
// all it holds; in Global mode its package folder, and the pack log and the archive it
// leaves in `packageLocation`.
RunOutputs RunOutputsOf(const QString& sourceFolder, const QString& packageFolder,
                        const QString& packageLocation, bool global);

// The error line for a link to `linkPath`, which is part of what the run writes.
QString PartOfPackageError(const QString& linkPath);

// The folder that links with ".." in the file at `filePath` are written from: `parentFolder`
// joined with the name of the folder that holds the file. Empty when the path has fewer than
// two separators.
QString LinkBaseFolder(const QString& filePath, const QString& parentFolder);

// The local file that a link text names, as the run looks it up: the text read as a path of
// this system and, when it climbs with "..", resolved against `baseFolder`. Empty when the
// link is left alone: an empty text, a ".." text without a base folder, a web address.
QString LinkedFilePath(const QString& linkText, const QString& baseFolder);

// The names of the markup elements that a run reads or rewrites: the links and the GUIDs.
QStringList MarkupElementNames();

// The link elements of a markup loaded with MarkupElementNames(), in the order they are
// processed: its mv:Url elements (or, when it has none, its mv:Link elements), then its
// mv:HREF elements.
std::vector<std::size_t> MarkupLinkElements(const CXmlElementTexts& markup);

// What a run does with one linked file, decided before anything is copied; the run carries
// it out and the dry run reports it.
enum class LinkedFileAction {
    NotFound,        // no entry of exactly that name: the link stays
    InSystemFolder,  // refused: it is, or leads into, a folder of the system
    PartOfPackage,   // refused: it is part of what the run writes
    NotAFile,        // refused: a folder, a pipe, a device, a link that points nowhere
    Known,           // gathered before in this run: its stored name, nothing is copied
    InPlace,         // already in the shared data folder under its name: recorded, not copied
    Copy,            // copied into the shared data folder under its stored name, then recorded
};

struct LinkedFileDecision {
    LinkedFileAction action = LinkedFileAction::NotFound;
    QString linkPath;     // the file as the link names it, as the record keeps it
    QString readPath;     // where its content is read from
    QString storedName;   // its name in the shared data folder; empty when refused or not found
    QString destination;  // its path in the shared data folder; empty when refused before naming
    // Copy in a Global package: the different file that the stored name held so far, which
    // this one replaces; empty otherwise.
    QString replaces;

    // True when the link is rewritten to the shared data folder (Known, InPlace, Copy).
    bool Gathered() const;
    // The pack-log error line of a link that is not gathered; empty for a gathered one.
    QString ErrorLine() const;
};

// Where a run gathers linked files, and what it never gathers.
struct LinkedFilePlace {
    // The package being made in a Global run (read through PackagedFileSource), or null.
    const CGlobalPackage* package;
    const QString& sharedDataFolder;
    bool global;  // a Global package keeps every linked file's own name
    const RunOutputs& outputs;
};

// Decides what a run does with the file at `linkPath`, given the files `gathered` so far,
// without touching it: the entry of exactly that name (a '?' or '*' is a character of the
// name, never a pattern), refused when it lies in a system folder, is part of the run's own
// output or is no regular file, else named as the record names it. `stop` ends the comparison
// of a replaced file's content (the file then counts as another).
LinkedFileDecision DecideLinkedFile(const LinkedFilePlace& place, const CLinkedFileRecord& gathered,
                                    const QString& linkPath,
                                    const CStopToken& stop = CStopToken::Never());

// One link of markup.xml or GeoTags.xml: its text, read as a path of this system, is
// resolved against `baseFolder` when it climbs with ".." (left alone when `baseFolder` is
// empty), kept when it is a web address, and otherwise copied into the shared data folder
// with CopyLinkedFile. True when the link is to read `sharedDataLink` now,
// "..\<shared data name>\<stored name>"; false when it stays as it is. An empty text names
// no file and is left alone without a line.
bool GatherLink(MarkupRun& run, const QString& linkText, const QString& baseFolder,
                QString& sharedDataLink);
