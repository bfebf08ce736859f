// SWLocation.xml: the scan-world registration file that the Global command writes into the
// source folder. Pure helpers for its values and lines.
#pragma once

#include <QByteArray>
#include <QString>

// Reads a decimal number as the C library reads one in the "C" locale, whatever the user's
// locale: leading white space skipped, then the longest prefix of an optional sign, digits,
// an optional point with digits and an optional exponent. 0 when there is no such prefix;
// a decimal comma ends the number. Beyond the double range: an infinity, or 0 below it.
double ReadLeadingDouble(const QString& text);

// The value brought to three decimals: value * 1000 rounded to the nearest whole number
// (halfway away from zero), divided by 1000. A value rounded to zero from below stays -0.
double RoundToThousandths(double value);

// "%.3f" in the "C" locale: a point as the decimal mark, a negative zero as "-0.000".
QByteArray FormatThreeDecimals(double value);

// True when a line of an existing SWLocation.xml is a location entry: it holds both
// "<ScanWorld name" and "dir=", in either order, letter case significant.
bool IsLocationEntry(const QByteArray& line);

// The site line of one scan world; name and folder name are escaped for the attribute.
QByteArray ScanWorldLine(const QString& scanName, const QString& folderName,
                         const QByteArray& translation);

// What the Global command does with an existing SWLocation.xml.
enum class ExistingLocations {
    Kept,        // it holds a location entry, and it loads or is no file of this program's
    Replaced,    // it holds no location entry
    Unreadable,  // replaced with a warning: it cannot be read, or it is this program's own
                 // file cut short (it does not load, yet holds nothing this program escapes)
};

// The judgement on the SWLocation.xml at `path`. A file that does not load is kept when it
// holds what this program never writes unescaped (a byte above ASCII, an "&" that begins no
// reference): the described program writes such files, and keeps them by their location
// entries alone.
ExistingLocations JudgeExistingLocations(const QString& path);
// The same judgement on the bytes of such a file (as a received package holds it).
ExistingLocations JudgeExistingLocationsBytes(const QByteArray& bytes);

class CPackLog;
class CStopToken;
class CXmlNodeWrapper;

// True for the name of the file that was to replace SWLocation.xml when a run was killed.
bool IsScanWorldLocationsTemporary(const QString& name);
// Removes from the source folder what killed runs left of their SWLocation.xml writes.
void RemoveScanWorldLocationsTemporaries(const QString& sourceFolder);

// Makes sure the source folder holds an SWLocation.xml with location entries: a file that has
// them is left as it is (JudgeExistingLocations), otherwise it is written anew from the sites'
// CubeMapMeta.xml. What killed runs left of their writes goes first. What the source folder
// could not take is left in `unsaved` (empty when it took it). False when the file was not
// written whole. When `stop` says stop (asked per site) nothing is written and nothing is left
// in `unsaved`: false.
bool UpdateScanWorldLocations(const QString& sourceFolder, CPackLog& log, QByteArray& unsaved,
                              const CStopToken& stop);
// The registration of the source folder's sites in `output`, as SWLocation.xml holds it:
// always a whole document. False (with a warning line) when a site's document cannot be read
// or lacks its coordinates: the entries then end before that site. False when `stop` said stop.
bool ScanWorldRegistration(const QString& sourceFolder, CPackLog& log, QByteArray& output,
                           const CStopToken& stop);
// Writes SWLocation.xml anew into the source folder (see UpdateScanWorldLocations).
bool WriteScanWorldLocations(const QString& sourceFolder, CPackLog& log, QByteArray& unsaved,
                             const CStopToken& stop);
// Appends the site's line to `output`; false (with a warning line) when the site's document
// lacks a coordinate system or a centre coordinate.
bool WriteScanWorldEntry(CPackLog& log, QByteArray& output, const CXmlNodeWrapper& root,
                         const QString& siteFolder);
// Writes the registration that the source folder could not take into the package folder;
// true when there was none or it was written.
bool KeepScanWorldLocationsInPackage(const QByteArray& unsaved, const QString& packageFolder,
                                     CPackLog& log);
