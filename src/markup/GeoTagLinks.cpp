// Geotag links of a Global package: the links of GeoTags.xml are treated like the links of
// the site markups, so a file that a markup already brought into the shared data folder is
// not copied again.
#include "markup/MarkupSteps.h"

#include "markup/LinkedFiles.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/StopToken.h"
#include "support/XmlDocument.h"

QString GeoTagsName()
{
    return QString::fromLatin1(kGeoTagsName);
}

QString GeoTagLinkBase(const QString& geoTagsPath, const QString& packageFolder)
{
    // Written as seen from one level below the folder that holds GeoTags.xml, like the links
    // of a site's markup.
    return LinkBaseFolder(geoTagsPath, packageFolder);
}

std::vector<pugi::xml_node> GeoTagLinkNodes(const CXmlDocumentWrapper& document)
{
    std::vector<pugi::xml_node> links;
    const CXmlNodeWrapper root(document.RootNode());
    for (const pugi::xml_node& geoTag : root.SelectNodes(QStringLiteral("GeoTag"))) {
        // Only the first Link of a geotag is its link; a geotag without one is skipped.
        const pugi::xml_node link = CXmlNodeWrapper(geoTag).SelectNode(QStringLiteral("Link"));
        if (link)
            links.push_back(link);
    }
    return links;
}

bool RewriteGeoTagLinks(MarkupRun& run, const QString& packageFolder)
{
    if (!FolderHasEntry(packageFolder, GeoTagsName()))
        return true;
    const QString geoTagsPath = JoinPath(packageFolder, GeoTagsName());

    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(geoTagsPath, run.stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (run.stop.Requested())
            return false;
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_OPEN) + geoTagsPath,
                             document.ReadRefusal());
        return false;
    }

    const QString baseFolder = GeoTagLinkBase(geoTagsPath, packageFolder);
    for (const pugi::xml_node& link : GeoTagLinkNodes(document)) {
        if (run.stop.Requested())
            return false;
        QString sharedDataLink;
        if (GatherLink(run, CXmlNodeWrapper(link).GetText(), baseFolder, sharedDataLink))
            CXmlNodeWrapper(link).SetText(sharedDataLink);
    }

    ErrorRecord failure;
    if (!document.SaveFile(geoTagsPath, &failure, ReplacingFlush::WithThePackage)) {
        run.NoteWriteFailure(failure);
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + geoTagsPath, failure);
        return false;
    }
    return true;
}
