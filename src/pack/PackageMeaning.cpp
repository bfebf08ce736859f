// The meaning checks of a package: what a viewer needs of it beyond whole bytes. Sites are found
// and links resolved with the run's own rules, so that a package the run made is judged by
// what the run meant to write.
#include "pack/VerifySteps.h"

#include "markup/LinkedFiles.h"
#include "pack/SiteDiscovery.h"
#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "support/FileSystem.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

const QString kMetaName = QStringLiteral("CubeMapMeta.xml");
const QString kSiteName = QStringLiteral("Vantora.xml");
const QString kMarkupName = QStringLiteral("markup.xml");
const QString kPageName = QStringLiteral("MorvathXUI.xslt");
const QString kGeoTagsName = QStringLiteral("GeoTags.xml");
const QString kSitesInfoName = QStringLiteral("SitesInfo.xml");
const QString kLocationName = QStringLiteral("SWLocation.xml");
const QByteArray kLoadMarksMarker = QByteArrayLiteral("MV_Control.LoadMarks");

QString InSite(const QString& site, const QString& name)
{
    return site + QLatin1Char('/') + name;
}

bool IsGuidText(const QString& text)
{
    static const QRegularExpression guid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return guid.match(text).hasMatch();
}

// A page's text as far as the LoadMarks line goes: UTF-16 behind its byte-order mark, any
// 8-bit encoding as it stands.
QString PageText(const QByteArray& page)
{
    if (page.startsWith("\xFF\xFE") || page.startsWith("\xFE\xFF")) {
        QString text;
        const bool bigEndian = page.startsWith("\xFE\xFF");
        for (int i = 2; i + 1 < page.size(); i += 2) {
            const auto first = static_cast<unsigned char>(page.at(i));
            const auto second = static_cast<unsigned char>(page.at(i + 1));
            text.append(QChar(bigEndian ? ushort((first << 8) | second)
                                        : ushort((second << 8) | first)));
        }
        return text;
    }
    return QString::fromLatin1(page);
}

class MeaningCheck {
public:
    MeaningCheck(const IPackageContent& content, VerifyReport& report)
        : m_content(content), m_report(report)
    {
    }

    void CheckSites();
    void CheckGeoTags();
    void CheckSitesInfo();
    void CheckLocations();

private:
    // Loads a CXmlDocumentWrapper, or a CXmlElementTexts with the element names to find.
    template <typename Document, typename... Names>
    bool Load(const QString& path, Document& document, bool required, const Names&... names);
    void CheckSiteGuid(const QString& site);
    // Each link text of the document names a file of the package.
    void CheckLinks(const QString& documentPath, const QStringList& links);
    void CheckViewerPage(const QString& site);
    void Error(const QString& path, const QString& text)
    {
        m_report.AddError(m_content.ReportPath(path), text);
    }

    const IPackageContent& m_content;
    VerifyReport& m_report;
    QHash<QString, QString> m_siteOfGuid;  // lower-case GUID -> the site that has it
};

template <typename Document, typename... Names>
bool MeaningCheck::Load(const QString& path, Document& document, bool required,
                        const Names&... names)
{
    QByteArray bytes;
    if (!m_content.ReadDocument(path, bytes)) {
        // A document that is there yet not read (too large to be read whole) is not missing.
        if (required)
            Error(path, m_content.HasFile(path) ? QStringLiteral("cannot be read") : QStringLiteral("missing"));
        return false;
    }
    if (!document.LoadBytes(std::move(bytes), names...)) {
        Error(path, QStringLiteral("does not load: not well-formed XML"));
        return false;
    }
    return true;
}

void MeaningCheck::CheckSites()
{
    const QStringList sites = m_content.SiteFolders();
    if (sites.isEmpty())
        m_report.AddError(QString(), QStringLiteral("no site found in the package"));
    for (const QString& site : sites) {
        CXmlDocumentWrapper document;
        Load(InSite(site, kSiteName), document, true);
        CheckSiteGuid(site);
        CXmlElementTexts markup;
        if (Load(InSite(site, kMarkupName), markup, false, MarkupElementNames())) {
            QStringList links;
            for (const std::size_t link : MarkupLinkElements(markup))
                links.append(markup.Text(link));
            CheckLinks(InSite(site, kMarkupName), links);
            CheckViewerPage(site);
        }
    }
}

void MeaningCheck::CheckSiteGuid(const QString& site)
{
    const QString metaPath = InSite(site, kMetaName);
    CXmlDocumentWrapper document;
    if (!Load(metaPath, document, true))
        return;
    const pugi::xml_node uid =
        CXmlNodeWrapper(document.RootNode()).SelectNode(QStringLiteral("//Qarn:Uid"));
    const QString guid = CXmlNodeWrapper(uid).GetText().trimmed();
    if (!uid) {
        Error(metaPath, QStringLiteral("the site has no GUID"));
    } else if (!IsGuidText(guid)) {
        Error(metaPath, QStringLiteral("the site GUID \"%1\" is not a GUID").arg(guid));
    } else if (m_siteOfGuid.contains(guid.toLower())) {
        Error(metaPath, QStringLiteral("the site GUID %1 is also the GUID of %2")
                            .arg(guid, m_content.ReportPath(m_siteOfGuid.value(guid.toLower()))));
    } else {
        m_siteOfGuid.insert(guid.toLower(), site);
    }
}

void MeaningCheck::CheckLinks(const QString& documentPath, const QStringList& links)
{
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(m_content.Root()));
    const QString baseFolder = LinkBaseFolder(
        JoinPath(m_content.Root(), QDir::toNativeSeparators(documentPath)), m_content.Root());
    for (const QString& text : links) {
        const QString target = LinkedFilePath(text, baseFolder);
        if (target.isEmpty())
            continue;
        const QString path = QDir::cleanPath(QDir::fromNativeSeparators(target));
        if (!path.startsWith(root + QLatin1Char('/')))
            m_report.AddWarning(m_content.ReportPath(documentPath),
                                QStringLiteral("links outside the package: ") + text);
        else if (!m_content.HasFile(path.mid(root.size() + 1)))
            Error(documentPath, QStringLiteral("links to a file that is not there: ") + text);
    }
}

void MeaningCheck::CheckViewerPage(const QString& site)
{
    QByteArray page;
    if (!m_content.ReadDocument(InSite(site, kPageName), page))
        return;
    for (const QString& line : PageText(page).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(kLoadMarksMarker))
            && !line.contains(QLatin1String("true"))) {
            Error(InSite(site, kPageName), QStringLiteral("the viewer page does not load the "
                                                          "site's markup"));
            return;
        }
    }
}

void MeaningCheck::CheckGeoTags()
{
    CXmlDocumentWrapper document;
    if (!Load(kGeoTagsName, document, false))
        return;
    QStringList links;
    for (const pugi::xml_node& geoTag :
         CXmlNodeWrapper(document.RootNode()).SelectNodes(QStringLiteral("GeoTag"))) {
        // Only the first Link of a geotag is its link, as for the run.
        if (const pugi::xml_node link = CXmlNodeWrapper(geoTag).SelectNode(QStringLiteral("Link")))
            links.append(CXmlNodeWrapper(link).GetText());
    }
    CheckLinks(kGeoTagsName, links);
}

void MeaningCheck::CheckSitesInfo()
{
    CXmlDocumentWrapper document;
    if (!Load(kSitesInfoName, document, true))
        return;
    const CXmlNodeWrapper root(document.RootNode());
    for (const pugi::xml_node& scan : root.SelectNodes(QStringLiteral("//scan"))) {
        const QString id = QString::fromUtf8(scan.attribute("id").value());
        if (!m_siteOfGuid.contains(id.toLower()))
            Error(kSitesInfoName, QStringLiteral("names a site that is not there: ") + id);
    }
    for (const pugi::xml_node& image : root.SelectNodes(QStringLiteral("//img"))) {
        const QString source = QString::fromUtf8(image.attribute("src").value());
        if (!m_content.HasFile(QDir::cleanPath(QString(source).replace(QLatin1Char('\\'),
                                                                        QLatin1Char('/')))))
            Error(kSitesInfoName, QStringLiteral("names an image that is not there: ") + source);
    }
}

void MeaningCheck::CheckLocations()
{
    CXmlDocumentWrapper document;
    Load(kLocationName, document, true);
}

} // namespace

QStringList CFolderContent::SiteFolders() const
{
    QStringList sites;
    for (const QString& site : FindSiteFolders(m_folder))
        sites.append(LastPathComponent(site));
    return sites;
}

bool CFolderContent::HasFile(const QString& relativePath) const
{
    std::error_code error;
    return std::filesystem::is_regular_file(
        ToFsPath(JoinPath(m_folder, QDir::toNativeSeparators(relativePath))), error);
}

bool CFolderContent::ReadDocument(const QString& relativePath, QByteArray& bytes) const
{
    return ReadWholeFile(JoinPath(m_folder, QDir::toNativeSeparators(relativePath)), bytes);
}

void CheckPackageMeaning(const IPackageContent& content, bool archive, VerifyReport& report)
{
    MeaningCheck check(content, report);
    check.CheckSites();
    check.CheckGeoTags();
    if (archive) {
        check.CheckSitesInfo();
        check.CheckLocations();
    }
}
