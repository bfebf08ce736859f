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

bool RewriteGeoTagLinks(MarkupRun& run, const QString& packageFolder)
{
    const QString geoTagsName = QString::fromLatin1(kGeoTagsName);
    if (!FolderHasEntry(packageFolder, geoTagsName))
        return true;
    const QString geoTagsPath = JoinPath(packageFolder, geoTagsName);

    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(geoTagsPath, run.stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (run.stop.Requested())
            return false;
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_OPEN) + geoTagsPath,
                             document.ReadRefusal());
        return false;
    }

    // Geotag links that climb with ".." are written as seen from one level below the folder
    // that holds GeoTags.xml, like the links of a site's markup.
    const QString baseFolder = LinkBaseFolder(geoTagsPath, packageFolder);

    const CXmlNodeWrapper root(document.RootNode());
    for (const pugi::xml_node& geoTag : root.SelectNodes(QStringLiteral("GeoTag"))) {
        // Only the first Link of a geotag is its link; a geotag without one is skipped.
        const pugi::xml_node link = CXmlNodeWrapper(geoTag).SelectNode(QStringLiteral("Link"));
        if (run.stop.Requested())
            return false;
        QString sharedDataLink;
        if (link && GatherLink(run, CXmlNodeWrapper(link).GetText(), baseFolder, sharedDataLink))
            CXmlNodeWrapper(link).SetText(sharedDataLink);
    }

    ErrorRecord failure;
    if (!document.SaveFile(geoTagsPath, &failure)) {
        run.NoteWriteFailure(failure);
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + geoTagsPath, failure);
        return false;
    }
    return true;
}
