// The meaning checks of a package: what a viewer needs of it beyond whole bytes. Sites are found
// and links resolved with the run's own rules, so that a package the run made is judged by
// what the run meant to write.
#include "pack/VerifySteps.h"

#include "global/ScanWorldLocations.h"
#include "markup/LinkedFiles.h"
#include "platform/NativePath.h"
#include "platform/PathRules.h"
#include "support/ErrorRecord.h"
#include "support/Messages.h"
#include "support/PackageNames.h"
#include "support/WindowsNames.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include <QDir>
#include <QRegularExpression>

#include <utility>

namespace {

const QString kMetaName = QString::fromLatin1(kSiteMetaName);
const QString kSiteName = QString::fromLatin1(kSiteDocumentName);
const QString kMarkupFile = QString::fromLatin1(kMarkupName);
const QString kPageName = QString::fromLatin1(kSitePageName);
const QString kGeoTagsFile = QString::fromLatin1(kGeoTagsName);
const QString kSitesInfoFile = QString::fromLatin1(kSitesInfoName);
const QString kLocationName = QString::fromLatin1(kScanWorldLocationsName);
const QByteArray kLoadMarksMarker = QByteArrayLiteral("MV_Control.LoadMarks");

QString InSite(const QString& site, const QString& name)
{
    // Paths inside a package are relative and use forward slashes on every platform;
    // CFolderContent turns them into native ones when it goes to the disk.
    return site + QLatin1Char('/') + name;
}

bool IsGuidText(const QString& text)
{
    // Static, so the pattern is compiled once. The anchors make the whole text count: a GUID in
    // braces is refused, and so are surrounding blanks, which is why CheckSiteGuid trims first.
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
        // Starts behind the two bytes of the mark; an odd byte at the end is dropped. The bytes 41
        // 00 behind FF FE give (0x00 << 8) | 0x41, the letter A.
        for (int i = 2; i + 1 < page.size(); i += 2) {
            // Without the cast a byte from 0x80 up could be negative where char is signed, and
            // would spoil the other half of the character.
            const auto first = static_cast<unsigned char>(page.at(i));
            const auto second = static_cast<unsigned char>(page.at(i + 1));
            text.append(QChar(bigEndian ? ushort((first << 8) | second)
                                        : ushort((second << 8) | first)));
        }
        return text;
    }
    // Latin-1 turns every byte into one character, so this cannot fail, and the ASCII text looked
    // for is found in a UTF-8 page too.
    return QString::fromLatin1(page);
}

// The lines of a PackLog.txt: one byte per character, or UTF-8 behind its byte-order mark.
QStringList PackLogLines(const QByteArray& log)
{
    const QString text = log.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(log.mid(3))
                                                          : QString::fromLatin1(log);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

class MeaningCheck {
public:
    MeaningCheck(const IPackageContent& content, VerifyReport& report);

    void CheckSites();
    void CheckGeoTags();
    void CheckSitesInfo();
    void CheckLocations();

private:
    // Reads the document at `path`. False when it cannot be: then, when it is `required`, an
    // error says why (missing, too large to be read whole, or not read otherwise).
    bool ReadDocument(const QString& path, QByteArray& bytes, bool required);
    // Loads a CXmlDocumentWrapper, or a CXmlElementTexts with the element names to find.
    template <typename Document, typename... Names>
    bool Load(const QString& path, Document& document, bool required, const Names&... names);
    // True when the sender's run logged that it could not prepare the site (see RunCause).
    bool CheckSiteGuid(const QString& site);
    // A cause on which the run ends a site's preparation, said in the run's words (`text`): a
    // warning when the package's PackLog.txt holds the run's line `message` for `path`, so that
    // it was so when the sender packed; else damage. True in the first case.
    bool RunCause(const QString& path, unsigned message, const QString& text);
    // The line of the sender's PackLog.txt that is the run's `message` for `path`, or empty.
    QString SenderLogLine(unsigned message, const QString& path) const;
    // Each link text of the document names a file of the package.
    void CheckLinks(const QString& documentPath, const QStringList& links, bool leftBySender);
    void CheckViewerPage(const QString& site, bool leftBySender);
    void Error(const QString& path, const QString& text)
    {
        m_report.AddError(m_content.ReportPath(path), text);
    }
    // What is wrong in a site the sender's run left as it was, because it could not prepare
    // it, is a warning that says so; elsewhere it is damage.
    void SiteError(const QString& path, const QString& text, bool leftBySender);

    const IPackageContent& m_content;
    VerifyReport& m_report;
    QHash<QString, QString> m_siteOfGuid;  // lower-case GUID -> the site that has it
    QStringList m_packLogLines;            // of the sender's PackLog.txt, when the package has it
};

MeaningCheck::MeaningCheck(const IPackageContent& content, VerifyReport& report)
    : m_content(content), m_report(report)
{
    QByteArray log;
    if (m_content.HasPackLog() && m_content.ReadDocument(kPackLogName, log))
        m_packLogLines = PackLogLines(log);
}

bool MeaningCheck::ReadDocument(const QString& path, QByteArray& bytes, bool required)
{
    ErrorRecord refusal;
    if (m_content.ReadDocument(path, bytes, &refusal))
        return true;
    if (!required)
        return false;
    if (refusal.IsSet())
        Error(path, refusal.reason);
    else
        Error(path, m_content.HasFile(path) ? QStringLiteral("cannot be read")
                                            : QStringLiteral("missing"));
    return false;
}

template <typename Document, typename... Names>
bool MeaningCheck::Load(const QString& path, Document& document, bool required,
                        const Names&... names)
{
    QByteArray bytes;
    if (!ReadDocument(path, bytes, required))
        return false;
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
        const bool leftBySender = CheckSiteGuid(site);
        CXmlElementTexts markup;
        if (Load(InSite(site, kMarkupFile), markup, false, MarkupElementNames())) {
            QStringList links;
            for (const std::size_t link : MarkupLinkElements(markup))
                links.append(markup.Text(link));
            CheckLinks(InSite(site, kMarkupFile), links, leftBySender);
            CheckViewerPage(site, leftBySender);
        }
    }
}

bool MeaningCheck::CheckSiteGuid(const QString& site)
{
    const QString metaPath = InSite(site, kMetaName);
    QByteArray bytes;
    if (!ReadDocument(metaPath, bytes, true))
        return false;
    CXmlDocumentWrapper document;
    if (!document.LoadBytes(std::move(bytes)))
        return RunCause(metaPath, IDS_WARN_OPEN,
                        QStringLiteral("failed to open: not well-formed XML"));
    const pugi::xml_node uid =
        CXmlNodeWrapper(document.RootNode()).SelectNode(QStringLiteral("//Qarn:Uid"));
    const QString guid = CXmlNodeWrapper(uid).GetText().trimmed();
    if (!uid) {
        return RunCause(metaPath, IDS_WARN_EXTRACT_GUID,
                        QStringLiteral("failed to extract the GUID: the site has no GUID"));
    } else if (!IsGuidText(guid)) {
        Error(metaPath, QStringLiteral("the site GUID \"%1\" is not a GUID").arg(guid));
    } else if (m_siteOfGuid.contains(guid.toLower())) {
        Error(metaPath, QStringLiteral("the site GUID %1 is also the GUID of %2")
                            .arg(guid, m_content.ReportPath(m_siteOfGuid.value(guid.toLower()))));
    } else {
        m_siteOfGuid.insert(guid.toLower(), site);
    }
    return false;
}

bool MeaningCheck::RunCause(const QString& path, unsigned message, const QString& text)
{
    const QString line = SenderLogLine(message, path);
    if (!line.isEmpty()) {
        m_report.problems.push_back(
            VerifyProblem{VerifySeverity::Warning, m_content.ReportPath(path),
                          text + QStringLiteral(", as the sender's run logged in ") + kPackLogName,
                          line});
        return true;
    }
    if (m_content.HasPackLog())
        Error(path, text + QStringLiteral(", which the sender's run did not log: changed since "
                                          "it was packed"));
    else
        Error(path, text);
    return false;
}

QString MeaningCheck::SenderLogLine(unsigned message, const QString& path) const
{
    // The run names the file by its full path on the sender's computer, with either separator.
    const QString start = LoadResourceString(message);
    const QString tail = QLatin1Char('/') + DisplayPath(path);
    for (const QString& line : m_packLogLines) {
        if (line.startsWith(start)
            && line.mid(start.size()).replace(QLatin1Char('\\'), QLatin1Char('/')).endsWith(tail))
            return line;
    }
    return QString();
}

void MeaningCheck::SiteError(const QString& path, const QString& text, bool leftBySender)
{
    if (leftBySender)
        m_report.AddWarning(m_content.ReportPath(path),
                            text + QStringLiteral(" (the sender's run could not prepare this site: "
                                                  "see its ")
                                + kMetaName + QLatin1Char(')'));
    else
        Error(path, text);
}

void MeaningCheck::CheckLinks(const QString& documentPath, const QStringList& links,
                              bool leftBySender)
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
            SiteError(documentPath, QStringLiteral("links to a file that is not there: ") + text,
                      leftBySender);
    }
}

void MeaningCheck::CheckViewerPage(const QString& site, bool leftBySender)
{
    QByteArray page;
    if (!m_content.ReadDocument(InSite(site, kPageName), page))
        return;
    for (const QString& line : PageText(page).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(kLoadMarksMarker))
            && !line.contains(QLatin1String("true"))) {
            SiteError(InSite(site, kPageName),
                      QStringLiteral("the viewer page does not load the site's markup"),
                      leftBySender);
            return;
        }
    }
}

void MeaningCheck::CheckGeoTags()
{
    CXmlDocumentWrapper document;
    if (!Load(kGeoTagsFile, document, false))
        return;
    QStringList links;
    for (const pugi::xml_node& geoTag :
         CXmlNodeWrapper(document.RootNode()).SelectNodes(QStringLiteral("GeoTag"))) {
        // Only the first Link of a geotag is its link, as for the run.
        if (const pugi::xml_node link = CXmlNodeWrapper(geoTag).SelectNode(QStringLiteral("Link")))
            links.append(CXmlNodeWrapper(link).GetText());
    }
    CheckLinks(kGeoTagsFile, links, false);
}

void MeaningCheck::CheckSitesInfo()
{
    CXmlDocumentWrapper document;
    if (!Load(kSitesInfoFile, document, true))
        return;
    const CXmlNodeWrapper root(document.RootNode());
    for (const pugi::xml_node& scan : root.SelectNodes(QStringLiteral("//scan"))) {
        const QString id = CXmlNodeWrapper(scan).GetAttribute("id");
        if (!m_siteOfGuid.contains(id.toLower()))
            Error(kSitesInfoFile, QStringLiteral("names a site that is not there: ") + id);
    }
    for (const pugi::xml_node& image : root.SelectNodes(QStringLiteral("//img"))) {
        const QString source = CXmlNodeWrapper(image).GetAttribute("src");
        if (!m_content.HasFile(QDir::cleanPath(QString(source).replace(QLatin1Char('\\'),
                                                                        QLatin1Char('/')))))
            Error(kSitesInfoFile, QStringLiteral("names an image that is not there: ") + source);
    }
}

void MeaningCheck::CheckLocations()
{
    QByteArray bytes;
    if (!ReadDocument(kLocationName, bytes, true))
        return;
    CXmlDocumentWrapper document;
    if (document.LoadBytes(bytes))
        return;
    // The run keeps a file of location entries that it did not write itself as it is, loading
    // or not: what the sender's run kept is no damage.
    if (JudgeExistingLocationsBytes(bytes) == ExistingLocations::Kept)
        m_report.AddWarning(m_content.ReportPath(kLocationName),
                            QStringLiteral("does not load: not well-formed XML, kept as it is for "
                                           "its location entries"));
    else
        Error(kLocationName, QStringLiteral("does not load: not well-formed XML"));
}

} // namespace

QStringList CFolderContent::SiteFolders() const
{
    // As a run finds them: folders of the top (a link to one inside the package too) that
    // hold entries of both names.
    QStringList sites;
    for (const auto& [path, entry] : m_listing.Entries()) {
        QByteArray real;
        if (path.contains('/') || m_listing.Resolve(path, &real) != PathEnd::Inside
            || real.isEmpty() || m_listing.Entries().at(real).kind != ReceivedEntry::Kind::Folder)
            continue;
        const auto& entries = m_listing.Entries();
        if (entries.count(real + '/' + kMetaName.toLatin1()) > 0
            && entries.count(real + '/' + kSiteName.toLatin1()) > 0)
            sites.append(PathFromNativeBytes(path));
    }
    SortAsWindowsLists(sites);
    return sites;
}

bool CFolderContent::HasFile(const QString& relativePath) const
{
    return m_listing.KindAt(NativePathBytes(relativePath)) == ReceivedEntry::Kind::File;
}

bool CFolderContent::ReadDocument(const QString& relativePath, QByteArray& bytes,
                                  ErrorRecord* refusal) const
{
    return m_listing.ReadFile(NativePathBytes(relativePath), kLargestPackageDocument, bytes,
                              refusal);
}

// The site list and the locations are asked for in an archive only; in a folder package their
// absence is not a problem.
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
