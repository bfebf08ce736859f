// Site markup preparation: every packaged site gets an identity of its own (a new GUID in its
// metadata), the markup that the viewer keeps for the site on this computer, its linked files
// in the shared data folder and a viewer page that loads the markup.
#include "markup/MarkupSteps.h"

#include "global/GlobalPackage.h"
#include "markup/LinkedFiles.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/StopToken.h"
#include "support/XmlDocument.h"

#include <filesystem>
#include <system_error>

namespace {

// Fills `guid` with a new GUID, lower case and without braces. On false `guid` is unchanged.
bool MakeGuidString(QString& guid)
{
    const QString text = CreateGuidText();
    if (text.isEmpty())
        return false;
    guid = text.toLower();
    return true;
}

// True when a file or folder is at `path`. The store path holds a GUID text taken from the
// site's data, so it is looked up as it stands, never as a search pattern.
bool EntryExists(const QString& path)
{
    std::error_code ec;
    return std::filesystem::exists(ToFsPath(path), ec) && !ec;
}

// True when a pipe, a device or a socket (or a link to one) is at `path`: no file to read.
bool IsSpecialFile(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_other(ToFsPath(path), ec) && !ec;
}

// True when a folder (or a link to one) is at `path`.
bool IsFolder(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(ToFsPath(path), ec);
}

} // namespace

bool LoadSiteGuids(const QString& metaPath, const QString& readPath, CXmlDocumentWrapper& document,
                   CXmlNodeList& uids, QString& warning, const CStopToken& stop)
{
    // The text says "Error:", yet a site without metadata only costs a warning.
    if (!PathExists(readPath)) {
        warning = LoadResourceString(IDS_ERR_OPEN) + metaPath;
        return false;
    }
    if (!document.IsValid() || !document.LoadFile(readPath, stop)) {
        if (!stop.Requested())
            warning = WithReason(LoadResourceString(IDS_WARN_OPEN) + metaPath, document.ReadRefusal());
        return false;
    }
    uids = CXmlNodeWrapper(document.RootNode()).SelectNodes(QStringLiteral("//Qarn:Uid"));
    if (uids.empty()) {
        warning = LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath;
        return false;
    }
    return true;
}

bool StoredMarkupDecision::SiteGoesOn() const
{
    return action == StoredMarkupAction::GuidNotAName || action == StoredMarkupAction::NotStored
           || action == StoredMarkupAction::Copy;
}

QString StoredMarkupDecision::WarningLine() const
{
    switch (action) {
    case StoredMarkupAction::NoStoreFolder:
        return LoadResourceString(IDS_WARN_ACCESS);
    case StoredMarkupAction::GuidNotAName:
        return LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath;
    case StoredMarkupAction::NotAFile:
        return LoadResourceString(IDS_WARN_OPEN) + storePath;
    case StoredMarkupAction::Folder:
        return LoadResourceString(IDS_WARN_COPY) + storePath + QStringLiteral(" to ") + markupPath;
    case StoredMarkupAction::NotStored:
    case StoredMarkupAction::Copy:
        break;
    }
    return QString();
}

StoredMarkupDecision FindStoredMarkup(const QString& siteFolder, const QString& oldSiteGuid)
{
    StoredMarkupDecision decision;
    decision.metaPath = JoinPath(siteFolder, QString::fromLatin1(kSiteMetaName));
    decision.markupPath = JoinPath(siteFolder, QString::fromLatin1(kMarkupName));
    const QString appDataFolder = LocalAppDataFolder();
    if (appDataFolder.isEmpty()) {
        decision.action = StoredMarkupAction::NoStoreFolder;
        return decision;
    }
    // The GUID names a file of the store; a text that would lead anywhere else is not
    // followed, and the site keeps its own markup.
    if (!IsPlainFileName(oldSiteGuid)) {
        decision.action = StoredMarkupAction::GuidNotAName;
        return decision;
    }
    decision.storePath = JoinPath(JoinPath(appDataFolder, QStringLiteral("Vantora")),
                                  oldSiteGuid + QStringLiteral(".xml"));
    // No markup stored on this computer: the markup.xml that came with the site stays.
    if (!EntryExists(decision.storePath))
        decision.action = StoredMarkupAction::NotStored;
    else if (IsSpecialFile(decision.storePath))
        decision.action = StoredMarkupAction::NotAFile;
    else if (IsFolder(decision.storePath))
        decision.action = StoredMarkupAction::Folder;
    else
        decision.action = StoredMarkupAction::Copy;
    return decision;
}

void MarkupRun::NoteWriteFailure(const ErrorRecord& failure)
{
    if (!storageFailure.IsSet() && IsStorageFailure(failure))
        storageFailure = failure;
}

void PrepareSite(MarkupRun& run, const QString& siteFolder)
{
    QString newSiteGuid;
    if (!PrepareSiteMarkup(run, siteFolder, newSiteGuid) || run.stop.Requested())
        return;

    const QString markupPath = JoinPath(siteFolder, QString::fromLatin1(kMarkupName));
    if (!PathExists(PackagedFileSource(run.package, markupPath)))
        return;
    if (!RewriteMarkupLinks(run, markupPath, newSiteGuid))
        return;

    const QString pagePath = JoinPath(siteFolder, QString::fromLatin1(kSitePageName));
    if (PathExists(pagePath))
        SetLoadMarksFlag(run.log, pagePath, true);
}

bool PrepareSiteMarkup(MarkupRun& run, const QString& siteFolder, QString& newSiteGuid)
{
    const QString metaPath = JoinPath(siteFolder, QString::fromLatin1(kSiteMetaName));
    CXmlDocumentWrapper document;
    CXmlNodeList uids;
    QString warning;
    if (!LoadSiteGuids(metaPath, PackagedFileSource(run.package, metaPath), document, uids,
                       warning, run.stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (!warning.isEmpty())
            run.log.AddWarningLine(warning);
        return false;
    }

    // Without a new GUID the elements keep their texts; the document is saved all the same.
    newSiteGuid.clear();
    MakeGuidString(newSiteGuid);

    // The store is looked up by the last element's former text.
    QString oldSiteGuid;
    for (const pugi::xml_node& node : uids) {
        CXmlNodeWrapper uid(node);
        oldSiteGuid = uid.GetText();
        if (!newSiteGuid.isEmpty())
            uid.SetText(newSiteGuid);
    }
    ErrorRecord failure;
    if (!document.SaveFile(metaPath, &failure, ReplacingFlush::WithThePackage)) {
        run.NoteWriteFailure(failure);
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + metaPath, failure);
        return false;
    }

    const StoredMarkupDecision stored = FindStoredMarkup(siteFolder, oldSiteGuid);
    if (!stored.WarningLine().isEmpty())
        run.log.AddWarningLine(stored.WarningLine());
    if (stored.action != StoredMarkupAction::Copy)
        return stored.SiteGoesOn();

    const QString& storePath = stored.storePath;
    const QString& markupPath = stored.markupPath;
    if (!CopyFileContent(storePath, markupPath, CStopToken::Never(), nullptr, &failure)) {
        run.NoteWriteFailure(failure);
        run.log.AddWarningLine(
            LoadResourceString(IDS_WARN_COPY) + storePath + QStringLiteral(" to ") + markupPath,
            failure);
        return false;
    }
    return true;
}
