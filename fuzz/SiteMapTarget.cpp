// A site map page and a site document from the input (split at the first NUL byte) go through
// the site map reader and the two hand-built writers: SitesInfo.xml and the SWLocation.xml
// registration must be well-formed whatever the page and the document hold, and their numbers
// must read as the viewer reads them (whole numbers for markers, three decimals for
// translations).
#include "FuzzSupport.h"

#include "global/ScanWorldLocations.h"
#include "global/SitesInfo.h"
#include "support/PackLog.h"
#include "support/StopToken.h"
#include "support/XmlDocument.h"
#include "support/XmlWellFormed.h"

#include <QRegularExpression>

namespace {

bool MatchesWhole(const QString& text, const QString& pattern)
{
    return QRegularExpression(QStringLiteral("^(?:%1)$").arg(pattern)).match(text).hasMatch();
}

// Every value of the attribute `name` in `document`'s elements called `element`.
QStringList AttributeValues(const QString& path, const char* element, const char* name)
{
    QStringList values;
    CXmlDocumentWrapper document;
    Require(document.LoadFile(path), "a written file does not load");
    for (const pugi::xml_node& node : CXmlNodeWrapper(document.RootNode())
                                          .SelectNodes(QStringLiteral("//") + element))
        values << CXmlNodeWrapper(node).GetAttribute(name);
    return values;
}

void CheckSitesInfo(const QString& folder)
{
    const QString path = folder + QStringLiteral("/SitesInfo.xml");
    const QByteArray written = ReadBytes(path);
    if (written.isEmpty())
        return;
    Require(IsWellFormedXml(written), "SitesInfo.xml is not well-formed");
    const QString integer = QStringLiteral("-?[0-9]+");
    for (const char* name : {"x", "y", "size"})
        for (const QString& value : AttributeValues(path, "scan", name))
            Require(MatchesWhole(value, integer), "a marker value of SitesInfo.xml is no integer");
}

void CheckRegistration(const QString& source)
{
    CPackLog log;
    QByteArray registration;
    ScanWorldRegistration(source, log, registration, CStopToken::Never());
    Require(IsWellFormedXml(registration), "the registration is not well-formed");
    const QString path = source + QStringLiteral("/registration.xml");
    WriteBytes(path, registration);
    // A centre beyond the double range is written as "%.3f" writes an infinity.
    const QString number = QStringLiteral("-?(?:[0-9]+\\.[0-9]{3}|inf)");
    for (const QString& value : AttributeValues(path, "ScanWorld", "translation"))
        Require(MatchesWhole(value, QStringLiteral("%1, %1, %1").arg(number)),
                "a translation is not three numbers with three decimals");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = InputBytes(data, size);
    const int split = input.indexOf('\0');
    const QByteArray page = split < 0 ? input : input.left(split);
    const QByteArray siteDocument = split < 0 ? QByteArray() : input.mid(split + 1);

    const QString folder = FreshFolder(QStringLiteral("sitemap"));
    WriteBytes(folder + QStringLiteral("/SiteMap.htm"), page);
    WriteBytes(folder + QStringLiteral("/SiteMap.png"), "png");
    WriteBytes(folder + QStringLiteral("/Unit1/Vantora.xml"), "<Vantora/>");
    WriteBytes(folder + QStringLiteral("/Unit1/CubeMapMeta.xml"), siteDocument);

    CPackLog log;
    WriteSitesInfo(folder, nullptr, log, CStopToken::Never());
    CheckSitesInfo(folder);
    CheckRegistration(folder);
    return 0;
}
