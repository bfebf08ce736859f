// The markup steps of a run, site by site: a new identity for the site, the markup the viewer
// keeps for it on this computer, its linked files gathered into the shared data folder with
// the links rewritten, and a viewer page that loads the markup; in a Global run the geotag
// links too. Each problem with one file becomes a pack-log line and the step goes on.
#pragma once

#include "markup/LinkedFileRecord.h"
#include "support/XmlDocument.h"

#include <QString>
#include <QStringList>

#include <vector>

class CGlobalPackage;
class CPackLog;
class CStopToken;
struct ErrorRecord;

// What the run itself writes, which no link gathers.
struct RunOutputs {
    // A folder whose every entry the run wrote: an ordinary package folder (copies, rewritten
    // files, the pack log). Empty for none: the links of a Global package reach into its
    // folder by design, and what they find there is read from the source.
    QString folder;
    // Entries the run writes or replaces, each itself: a Global run's package folder, its
    // pack log and its archive.
    QStringList entries;
};

// What the markup steps of one run share.
struct MarkupRun {
    CPackLog& log;
    const CStopToken& stop;
    // The package being made in a Global run, read through PackagedFileSource; null outside
    // a Global run.
    const CGlobalPackage* package;
    // Links that climb with ".." were written from the site folders of the source.
    const QString& sourceFolder;
    // The shared data folder: its name in the link texts and its full path.
    const QString& sharedDataName;
    const QString& sharedDataFolder;
    // The record of the files copied into it so far, in the order they came.
    CLinkedFileRecord& filePairs;
    // A Global package keeps every linked file's own name.
    bool global;
    // The first write into the package that its file system could not take (IsStorageFailure:
    // full, an I/O error): the package is not whole then, whichever file it was. Unset while
    // no write failed so. A file that cannot be found, read or written for a reason of its
    // own is only the pack-log line it gets.
    ErrorRecord& storageFailure;

    // Keeps `failure` of a write into the package as `storageFailure` when it is the first
    // that the file system could not take.
    void NoteWriteFailure(const ErrorRecord& failure);

    // What the run itself writes: no link gathers it.
    RunOutputs outputs = {};
};

// Everything the markup steps do for one packaged site. Stops between linked files when the
// run is asked to stop.
void PrepareSite(MarkupRun& run, const QString& siteFolder);

// The site's metadata gets a new GUID (`newSiteGuid`, empty when none could be made) and, when
// this computer's store keeps markup for the site's former GUID, that markup replaces the
// site's markup.xml. False (with a pack-log line) when the site cannot take part further.
bool PrepareSiteMarkup(MarkupRun& run, const QString& siteFolder, QString& newSiteGuid);

// Loads the site metadata read from `readPath` (the packaged site's CubeMapMeta.xml at
// `metaPath`, or where the package takes it from) into `document`, with its Qarn:Uid elements
// in `uids`. False, with the warning the run logs about `metaPath` in `warning`, when it is
// missing, does not load or holds no GUID; false without a warning when `stop` ended the read.
bool LoadSiteGuids(const QString& metaPath, const QString& readPath, CXmlDocumentWrapper& document,
                   CXmlNodeList& uids, QString& warning, const CStopToken& stop);

// What a run does about the markup that the viewer keeps for a site on this computer.
enum class StoredMarkupAction {
    NoStoreFolder,  // the local application data folder is unknown: the site goes no further
    GuidNotAName,   // the former GUID would lead out of the store: the site keeps its markup
    NotStored,      // nothing is stored for the GUID: the site keeps its markup
    NotAFile,       // a pipe, a device or a socket stands there: the site goes no further
    Folder,         // a folder stands there, which no copy reads: the site goes no further
    Copy,           // the stored markup replaces the site's markup.xml
};

struct StoredMarkupDecision {
    StoredMarkupAction action = StoredMarkupAction::NotStored;
    QString storePath;   // the store file looked for; empty when none could be named
    QString metaPath;    // the packaged site's CubeMapMeta.xml, which gave the GUID
    QString markupPath;  // the packaged site's markup.xml

    // True when the site's markup goes on to its links and its viewer page.
    bool SiteGoesOn() const;
    // The pack-log warning the decision costs; empty when none.
    QString WarningLine() const;
};

// Decides, without reading or copying it, what becomes of the store file that holds the
// viewer's markup for `oldSiteGuid` (the former text of the last Qarn:Uid) of the packaged
// site at `siteFolder`. The GUID comes from the site's data and is looked up as the name it
// stands for, never as a pattern or a path.
StoredMarkupDecision FindStoredMarkup(const QString& siteFolder, const QString& oldSiteGuid);

// Every local link of the markup is gathered into the shared data folder and rewritten, and
// its GUID elements take `newSiteGuid` (when not empty). False (with a pack-log line) when
// the markup cannot be read or saved, or the run was asked to stop.
bool RewriteMarkupLinks(MarkupRun& run, const QString& markupPath, const QString& newSiteGuid);

// Copies the file at `linkPath` into the shared data folder once, and gives the name it has
// there in `storedName`. False (with a pack-log line) when it cannot be found or copied.
bool CopyLinkedFile(MarkupRun& run, const QString& linkPath, QString& storedName);

// Switches the viewer page's LoadMarks call to `loadMarks`. False (with a pack-log line)
// when the page cannot be read or written; the page is then as it was.
bool SetLoadMarksFlag(CPackLog& log, const QString& pagePath, bool loadMarks);

// The links of the GeoTags.xml at the top of `packageFolder`, treated like markup links. True
// when there is none or it was saved.
bool RewriteGeoTagLinks(MarkupRun& run, const QString& packageFolder);

// The name of the geotags file at the top of a package.
QString GeoTagsName();

// The folder that the links of the geotags at `geoTagsPath`, at the top of `packageFolder`,
// climb from with "..".
QString GeoTagLinkBase(const QString& geoTagsPath, const QString& packageFolder);

// The link element of each geotag of `document` that has one (its first Link), in document
// order: what the run rewrites and the dry run reports.
std::vector<pugi::xml_node> GeoTagLinkNodes(const CXmlDocumentWrapper& document);
