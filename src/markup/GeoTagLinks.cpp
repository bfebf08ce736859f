// Geotag links of a Global package: the links of GeoTags.xml are treated like the links of
// the site markups, so a file that a markup already brought into the shared data folder is
// not copied again.
#include "app/FerroloDlg.h"

#include "markup/LinkedFiles.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/XmlDocument.h"

bool CFerroloDlg::RewriteGeoTagLinks()
{
    const QString geoTagsName = QStringLiteral("GeoTags.xml");
    if (!FolderHasEntry(m_strPackageFolder, geoTagsName))
        return true;
    const QString geoTagsPath = JoinPath(m_strPackageFolder, geoTagsName);

    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(geoTagsPath)) {
        AddErrorLine(LoadResourceString(IDS_ERR_OPEN) + geoTagsPath);
        return false;
    }

    // Geotag links that climb with ".." are written as seen from one level below the folder
    // that holds GeoTags.xml, like the links of a site's markup.
    const QString baseFolder = LinkBaseFolder(geoTagsPath, m_strPackageFolder);

    const CXmlNodeWrapper root(document.RootNode());
    for (const pugi::xml_node& geoTag : root.SelectNodes(QStringLiteral("GeoTag"))) {
        // Only the first Link of a geotag is its link; a geotag without one is skipped.
        const pugi::xml_node link = CXmlNodeWrapper(geoTag).SelectNode(QStringLiteral("Link"));
        if (link)
            RewriteLinkElement(*this, link, baseFolder);
    }

    if (!document.SaveFile(geoTagsPath)) {
        AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + geoTagsPath);
        return false;
    }
    return true;
}
