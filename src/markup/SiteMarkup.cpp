// Site markup preparation: every packaged site gets an identity of its own (a new GUID in its
// metadata), the markup that the viewer keeps for the site on this computer, its linked files
// in the shared data folder and a viewer page that loads the markup.
#include "app/FerroloDlg.h"

#include "markup/LinkedFiles.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/XmlDocument.h"

#include <filesystem>
#include <system_error>

namespace {

// How far the progress bar moves for each packaged site, whatever happens to the site.
constexpr int kProgressPerSite = 50;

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

bool CFerroloDlg::AnalyzeVantoras()
{
    for (const QString& siteFolder : m_arrSiteFolders) {
        m_progress.SetPos(m_progress.GetPos() + kProgressPerSite);

        QString newSiteGuid;
        if (!PrepareSiteMarkup(siteFolder, newSiteGuid))
            continue;

        const QString markupPath = JoinPath(siteFolder, QStringLiteral("markup.xml"));
        if (!PathExists(PackagedFileSource(markupPath)))
            continue;
        if (!RewriteMarkupLinks(markupPath, newSiteGuid))
            continue;

        const QString pagePath = JoinPath(siteFolder, QStringLiteral("MorvathXUI.xslt"));
        if (PathExists(pagePath))
            SetLoadMarksFlag(pagePath, true);
    }
    return true;
}

bool CFerroloDlg::PrepareSiteMarkup(const QString& siteFolder, QString& newSiteGuid)
{
    const QString metaPath = JoinPath(siteFolder, QStringLiteral("CubeMapMeta.xml"));
    // The text says "Error:", yet a site without metadata only costs a warning.
    if (!PathExists(PackagedFileSource(metaPath))) {
        AddWarningLine(LoadResourceString(IDS_ERR_OPEN) + metaPath);
        return false;
    }

    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(PackagedFileSource(metaPath))) {
        AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + metaPath);
        return false;
    }
    const CXmlNodeList uids = CXmlNodeWrapper(document.RootNode())
                                  .SelectNodes(QStringLiteral("//Qarn:Uid"));
    if (uids.empty()) {
        AddWarningLine(LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath);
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
    if (!document.SaveFile(metaPath)) {
        AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + metaPath);
        return false;
    }

    const QString appDataFolder = LocalAppDataFolder();
    if (appDataFolder.isEmpty()) {
        AddWarningLine(LoadResourceString(IDS_WARN_ACCESS));
        return false;
    }
    // The GUID comes from the site's data and names a file of the store; a text that would
    // lead anywhere else is not followed, and the site keeps its own markup.
    if (!IsPlainFileName(oldSiteGuid)) {
        AddWarningLine(LoadResourceString(IDS_WARN_EXTRACT_GUID) + metaPath);
        return true;
    }
    const QString storePath = JoinPath(JoinPath(appDataFolder, QStringLiteral("Vantora")),
                                       oldSiteGuid + QStringLiteral(".xml"));
    // No markup stored on this computer: the markup.xml that came with the site stays.
    if (!EntryExists(storePath))
        return true;
    if (IsSpecialFile(storePath)) {
        AddWarningLine(LoadResourceString(IDS_WARN_OPEN) + storePath);
        return false;
    }

    const QString markupPath = JoinPath(siteFolder, QStringLiteral("markup.xml"));
    if (!CopyFileContent(storePath, markupPath)) {
        AddWarningLine(LoadResourceString(IDS_WARN_COPY) + storePath + QStringLiteral(" to ")
                       + markupPath);
        return false;
    }
    return true;
}
