// The site map index of a Global package: the helpers that list the site map pages and take
// their image and area lines apart. Pure functions on one line of a page, so that each rule
// can be checked on its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Appends the full path of every entry directly in `folder` whose extension (the text after
// the last dot of its name) equals `extension`, letter case ignored, in the order of their
// names as Windows lists a folder (ListedBeforeOnWindows), whatever the file system's order.
// Folders whose names match are listed too. Nothing happens for an empty folder path or
// extension, or for a folder that cannot be searched.
void ListFilesByExtension(const QString& folder, const QString& extension, QStringList& files);

// Decodes UTF-8 text; each byte sequence that is not valid UTF-8 becomes U+FFFD.
QString Utf8ToWide(const QByteArray& utf8);

// True when the line begins with "<img src=" at its very first character.
bool IsImageLine(const QByteArray& line);
// True when the line begins with "<area title=" at its very first character.
bool IsAreaLine(const QByteArray& line);

// The source of an image line: from the character after the opening quote up to and
// including the line's first ".png"; to the end of the line when it has none. Empty when
// the line ends before the source would start.
QByteArray ImageSourceOf(const QByteArray& line);

// The coords value of an area line: from the character after the quote that follows
// "coords=" up to the first double quote followed by a blank at or after "coords=". When
// there is no such pair, or the pair is the opening quote itself, to the end of the line.
// Empty when the line has no "coords=" or ends before the value would start.
QByteArray CoordsValueOf(const QByteArray& line);

// The link value of an area line, as the coords value but after "href=" and up to the first
// double quote followed by ">".
QByteArray LinkValueOf(const QByteArray& line);

// Reads a decimal integer: leading white space skipped, an optional sign, digits up to the
// first character that is not one. 0 when there are no digits; clamped to the int range.
int ReadLeadingInt(const QByteArray& text);

// The marker of an area line: x and y are the first two comma-separated fields of the coords
// value, size the text after the second comma; a missing field reads as 0.
struct SiteMarker {
    int x = 0;
    int y = 0;
    int size = 0;
};
SiteMarker ParseCoords(const QByteArray& coords);

// The site folder named by a decoded link value: the value without its last 12 characters
// (the length of "/Vantora.xml"); a shorter value is taken whole.
QString SiteFolderOfLink(const QString& link);

// The encoding that a site map page declares for itself: the encoding of an XML declaration
// at its start, or else the value of the first "charset=" among the page's first 1024 bytes
// (letter case ignored, quotes dropped), as an HTML meta element gives it. Empty when it declares none; its values are UTF-8 then.
QByteArray DeclaredPageEncoding(const QByteArray& page);

// True when `path`, once "." and ".." are taken out and links followed as far as they exist,
// lies in `folder` or below it.
bool StaysInsideFolder(const QString& path, const QString& folder);

// The path of the site document of `siteFolder` (relative to the package folder, with '/'
// or '\' between its parts): package folder, site folder and "CubeMapMeta.xml", joined with
// the native separator.
QString SiteDocumentPath(const QString& packageFolder, const QString& siteFolder);

class CGlobalPackage;
class CPackLog;
class CStopToken;

// Writes SitesInfo.xml into `packageFolder`: for each site map page at its top, the map's
// images and the sites its areas link to, each with the site's GUID and its marker. A page's
// values are read in the encoding it declares; as UTF-8 when it declares none, or one that no
// codec here knows. Files of the package are read through `package` (null outside a Global
// run). False (with a pack-log line) when the index could not be written whole, and when a
// site's document cannot be read: the index then ends before that site, still a whole
// document (without a line of its own when `log` holds the same line already, as the markup
// step's of the same document). False without a line, and no index, when `stop` said stop (asked per page and per
// site).
bool WriteSitesInfo(const QString& packageFolder, const CGlobalPackage* package, CPackLog& log,
                    const CStopToken& stop);
