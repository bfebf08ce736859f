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

} // namespace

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

    const QString markupPath = JoinPath(siteFolder, QStringLiteral("markup.xml"));
    if (!PathExists(PackagedFileSource(run.package, markupPath)))
        return;
    if (!RewriteMarkupLinks(run, markupPath, newSiteGuid))
        return;

    const QString pagePath = JoinPath(siteFolder, QStringLiteral("MorvathXUI.xslt"));
    if (PathExists(pagePath))
        SetLoadMarksFlag(run.log, pagePath, true);
}

bool PrepareSiteMarkup(MarkupRun& run, const QString& siteFolder, QString& newSiteGuid)
{
    const QString metaPath = JoinPath(siteFolder, QStringLiteral("CubeMapMeta.xml"));
    // The text says "Error:", yet a site without metadata only costs a warning.
    if (!PathExists(PackagedFileSource(run.package, metaPath))) {
        run.log.AddWarningLine(LoadResourceString(IDS_ERR_OPEN) + metaPath);
        return false;
    }

    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(PackagedFileSource(run.package, metaPath), run.stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (run.stop.Requested())
            return false;
        run.log.AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + metaPath,
                               document.ReadRefusal());
        return false;
    }
    const CXmlNodeList uids = CXmlNodeWrapper(document.RootNode())
                                  .SelectNodes(QStringLiteral("//Qarn:Uid"));
    if (uids.empty()) {
        run.log.AddWarningLine(LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath);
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
    if (!document.SaveFile(metaPath, &failure)) {
        run.NoteWriteFailure(failure);
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + metaPath, failure);
        return false;
    }

    const QString appDataFolder = LocalAppDataFolder();
    if (appDataFolder.isEmpty()) {
        run.log.AddWarningLine(LoadResourceString(IDS_WARN_ACCESS));
        return false;
    }
    // The GUID comes from the site's data and names a file of the store; a text that would
    // lead anywhere else is not followed, and the site keeps its own markup.
    if (!IsPlainFileName(oldSiteGuid)) {
        run.log.AddWarningLine(LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath);
        return true;
    }
    const QString storePath = JoinPath(JoinPath(appDataFolder, QStringLiteral("Vantora")),
                                       oldSiteGuid + QStringLiteral(".xml"));
    // No markup stored on this computer: the markup.xml that came with the site stays.
    if (!EntryExists(storePath))
        return true;
    if (IsSpecialFile(storePath)) {
        run.log.AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + storePath);
        return false;
    }

    const QString markupPath = JoinPath(siteFolder, QStringLiteral("markup.xml"));
    if (!CopyFileContent(storePath, markupPath, CStopToken::Never(), nullptr, &failure)) {
        run.NoteWriteFailure(failure);
        run.log.AddWarningLine(
            LoadResourceString(IDS_WARN_COPY) + storePath + QStringLiteral(" to ") + markupPath,
            failure);
        return false;
    }
    return true;
}
