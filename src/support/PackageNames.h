// The names of the files a run writes into a package, and the marks of the temporary names it
// gives files on their way to their own, so that a clean-up, a check or a verdict recognises
// each by the same spelling as the step that made it.
#pragma once

// The pack log, at the top of the package folder (beside the archive's folder in a Global run);
// also the marker of a package under construction.
inline constexpr char kPackLogName[] = "PackLog.txt";

// The list of content digests, at the top of the package folder.
inline constexpr char kChecksumListName[] = "SHA256SUMS";

// The folder that gathers the linked files of a package.
inline constexpr char kSharedDataName[] = "SharedData";

// The files of a site folder that the run reads and rewrites: the site's metadata (its GUID),
// the site's own document, which with the metadata makes a folder a site, its markup, and the
// viewer's page of it.
inline constexpr char kSiteMetaName[] = "CubeMapMeta.xml";
inline constexpr char kSiteDocumentName[] = "Vantora.xml";
inline constexpr char kMarkupName[] = "markup.xml";
inline constexpr char kSitePageName[] = "MorvathXUI.xslt";

// The files at the top of a Global package: the sites' list, the scan-world locations (kept in
// the source folder too) and the geotags, whose links the run rewrites.
inline constexpr char kSitesInfoName[] = "SitesInfo.xml";
inline constexpr char kScanWorldLocationsName[] = "SWLocation.xml";
inline constexpr char kGeoTagsName[] = "GeoTags.xml";

// A Global run's folders in its package location: the package folder, and the folder of the
// archive, which is named after the source with this suffix ("Package" without a name part).
inline constexpr char kGlobalPackageFolderName[] = "Package";
inline constexpr char kArchiveFolderName[] = "Archive";
inline constexpr char kArchiveSuffix[] = ".zpk";

// Between a file's name and the unique tail of the name of the file that will take its place,
// and of the folders the earlier content of a package is moved aside into.
inline constexpr char kTemporaryNameMark[] = ".ferrolo-";

// Between the archive's name and the unique tail of the name it is written under.
inline constexpr char kPartNameMark[] = ".part-";
