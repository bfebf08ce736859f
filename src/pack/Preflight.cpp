#include "pack/Preflight.h"

#include "pack/FerroloDlg.h"
#include "pack/FolderRules.h"
#include "pack/InputChecks.h"
#include "pack/PackageRecords.h"
#include "pack/SiteDiscovery.h"
#include "pack/SpaceChecks.h"
#include "global/GlobalFilter.h"
#include "global/GlobalPackage.h"
#include "global/PackageArchive.h"
#include "global/ScanWorldLocations.h"
#include "markup/LinkedFiles.h"
#include "markup/MarkupSteps.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/CopiedFiles.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/TextFile.h"
#include "support/WalkRecord.h"
#include "support/WindowsNames.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include <QSet>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Lends the two folders to the run context's data exchange, so that the preflight forms the
// package folder exactly as a run does. Nothing else of a user interface is used.
class FieldsOnlyHost : public IDialogHost {
public:
    FieldsOnlyHost(const QString& source, const QString& package)
        : m_source(source), m_package(package)
    {
    }
    QString SourceFieldText() const override { return m_source; }
    QString PackageFieldText() const override { return m_package; }
    void SetFieldTexts(const QString&, const QString&) override {}
    MessageAnswer ShowMessage(const QString&, const QString&, MessageIcon,
                              MessageButtons) override
    {
        return MessageAnswer::No;
    }
    void ShowProgress(bool) override {}
    void SetProgressRange(int, int) override {}
    int ProgressPosition() const override { return 0; }
    void SetProgressPosition(int) override {}
    QString BrowseForFolder(const QString&, const QString&, bool) override { return QString(); }

private:
    QString m_source;
    QString m_package;
};

// The package folder of a run on these two fields: the location itself, or in Global mode
// <location>/Package/<source folder name>.
QString RunPackageFolder(const QString& sourceFolder, const QString& packageLocation, bool global)
{
    FieldsOnlyHost host(sourceFolder, packageLocation);
    CFerroloDlg run(host);
    run.m_bGlobal = global;
    run.UpdateData(true);
    return run.m_strPackageFolder;
}

// What creating the missing folder `path` with its parents would meet: the nearest existing
// entry above it must be a folder the user may write in.
void ForeseeCreation(const QString& path, PreflightReport& report)
{
    NativePath above = NativePath(path).Parent();
    std::error_code error;
    while (!above.IsEmpty() && !std::filesystem::exists(above.Fs(), error)
           && above.Parent() != above)
        above = above.Parent();
    if (!std::filesystem::is_directory(above.Fs(), error)) {
        report.refusals.append(LoadResourceString(IDS_PACKAGE_PATH_NOT_FOUND));
    } else if (!IsWritableFolder(above)) {
        report.refusals.append(LoadResourceString(IDS_CREATE_PACKAGE_FAILED));
    } else {
        report.packageAction = PackageFolderAction::Create;
    }
}

// Questions that a run would ask in a row; when the command line answers them No
// (`answeredYes` false), its run is refused for `refusal`.
void ForeseeQuestions(const QStringList& texts, bool answeredYes, const QString& refusal,
                      PreflightReport& report)
{
    const QString reason = answeredYes ? QString() : refusal;
    for (const QString& text : texts)
        report.questions.push_back({text, answeredYes, reason});
    if (!answeredYes)
        report.refusals.append(refusal);
}

// An archive at the Global run's archive path is replaced; one that no run of this source
// made only after a question.
void ForeseeArchiveReplacement(bool answerYes, PreflightReport& report)
{
    const ArchiveReplacement replacement =
        DecideArchiveReplacement(report.archivePath, report.sourceFolder);
    report.archiveAction = replacement.action;
    if (replacement.action != ArchiveAction::ReplaceAfterQuestion)
        return;
    ForeseeQuestions(
        {replacement.question}, answerYes,
        QStringLiteral("The archive was not made from this source folder; a run replaces it only "
                       "when the question is answered Yes (--yes or on the terminal): ")
            + report.archivePath,
        report);
}

// What an ordinary run finds beside its package folder: the folders of an aside name that no
// run of this user left, which it asks about and leaves as they are, and what a killed run of
// this user left, which it settles.
void ForeseeEarlierLeftover(bool answerYes, PreflightReport& report)
{
    const EarlierLeftoverFindings found = FindEarlierLeftover(report.packageFolder);
    for (const QString& stray : found.strays) {
        ForeseeQuestions(
            {LoadResourceString(IDS_ASIDE_NOT_LEFT_BY_RUN).arg(DisplayPath(stray))}, answerYes,
            QStringLiteral("A folder beside the package folder was not left by a run of yours; a "
                           "run goes on beside it only when the question is answered Yes (--yes "
                           "or on the terminal): ")
                + stray,
            report);
    }
    report.leftoverFolder = found.recorded;
    report.leftoverAction = found.settling;
}

// The questions before the package folder is emptied: the two of every run, then, about sites
// that are no earlier package of the source, one that --yes answers only with --force.
void ForeseeEmptying(const EmptyingDecision& emptying, bool answerYes, bool force,
                     PreflightReport& report)
{
    ForeseeQuestions(emptying.questions, answerYes,
                     QStringLiteral("The package folder is not empty; a run empties it only when "
                                    "both questions are answered Yes (--yes or on the terminal): ")
                         + report.packageFolder,
                     report);
    if (emptying.foreignSites.isEmpty())
        return;
    ForeseeQuestions({emptying.foreignSites}, answerYes && force,
                     QStringLiteral("The package folder holds Vantora sites that are not an "
                                    "earlier package of this source; a run empties it only when "
                                    "that question is answered Yes (--yes with --force, or on "
                                    "the terminal): ")
                         + report.packageFolder,
                     report);
}

// The input checks of the run, without their changes: the folders' refusals, then what the
// archive and the package folder would need.
void ForeseeInputChecks(const QString& packageLocation, bool answerYes, bool force,
                        PreflightReport& report)
{
    const QString location = report.global ? packageLocation : QString();
    if (const unsigned refusal = FolderRefusal(report.sourceFolder, report.packageFolder, location)) {
        report.refusals.append(LoadResourceString(refusal));
        return;
    }
    if (report.global)
        ForeseeArchiveReplacement(answerYes, report);
    else
        ForeseeEarlierLeftover(answerYes, report);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(ToFsPath(report.packageFolder), error))) {
        ForeseeCreation(report.packageFolder, report);
        return;
    }
    const EmptyingDecision emptying =
        DecideEmptying(report.packageFolder, report.sourceFolder, report.global);
    switch (emptying.action) {
    case PackageFolderEmptying::Unreadable:
        // A run ends here without a word.
        report.refusals.append(QStringLiteral("The package folder cannot be read as a folder: ")
                               + report.packageFolder);
        return;
    case PackageFolderEmptying::Use:
        report.packageAction = PackageFolderAction::Use;
        return;
    case PackageFolderEmptying::Empty:
        break;
    }
    report.packageAction = PackageFolderAction::Empty;
    report.packageFolderBytes = emptying.bytes;
    ForeseeEmptying(emptying, answerYes, force, report);
}

// True when the Global command would write SWLocation.xml into the source folder: it keeps a
// file only when that holds a location entry.
bool ScanWorldFileWritten(const QString& sourceFolder)
{
    const QString name = QString::fromLatin1(kScanWorldLocationsName);
    return !FolderHasEntry(sourceFolder, name)
           || JudgeExistingLocations(JoinPath(sourceFolder, name)) != ExistingLocations::Kept;
}

// The SWLocation.xml that the Global command writes into the source folder before the copy,
// which then takes it: counted as the copy will find it, with the lines the run logs on the
// way.
void ForeseeScanWorldFile(PreflightReport& report)
{
    CPackLog log;
    QByteArray registration;
    ScanWorldRegistration(report.sourceFolder, log, registration, CStopToken::Never());
    report.warnings.append(log.Lines());
    QByteArray earlier;
    if (ReadWholeFile(JoinPath(report.sourceFolder, QString::fromLatin1(kScanWorldLocationsName)), earlier))
        report.copied.bytes -= quint64(earlier.size());
    else
        ++report.copied.files;
    report.copied.bytes += quint64(registration.size());
}

// What an ordinary run into an earlier package does with it: its entries are renamed aside
// (a link in the folder's place and a folder whose parent takes no new entry cannot be), and
// they stay there while the run works when the file system has room for both.
void ForeseeEarlierPackage(PreflightReport& report)
{
    if (report.global || report.packageAction != PackageFolderAction::Empty)
        return;
    // A run never builds on whatever stands at an aside name but its own leftover, which it
    // settles first.
    bool asideNamesFree = true;
    for (const AsideStage stage : {AsideStage::Moving, AsideStage::Kept, AsideStage::Discarded}) {
        const QString aside = AsideFolderOf(report.packageFolder, stage);
        asideNamesFree = asideNamesFree && (aside == report.leftoverFolder || !PathExists(aside));
    }
    const bool movable = !IsLink(report.packageFolder) && asideNamesFree
                         && IsWritableFolder(NativePath(report.packageFolder).Parent());
    report.earlierAction = movable && FitsBesideEarlierPackage(report.dataSet.bytes, report.freeBytes)
                               ? EarlierPackageAction::KeptAside
                               : EarlierPackageAction::EmptiedFirst;
}

// Counts the files of a walk's record that the record of the earlier package's copy proves
// unchanged on the source's side.
class UnchangedFileCount : public ITreeVisitor {
public:
    explicit UnchangedFileCount(const CCopiedFiles& copied) : m_copied(copied) {}

    WalkStep EnterFolder(const TreeEntry&) override { return WalkStep::Go; }
    WalkStep LeftOut(const TreeEntry&) override { return WalkStep::Go; }
    WalkStep VisitFile(const TreeEntry& file) override
    {
        if (m_copied.FindUnchanged(file)) {
            ++totals.files;
            totals.bytes += file.size;
        }
        return WalkStep::Go;
    }

    FileTotals totals;

private:
    const CCopiedFiles& m_copied;
};

// What a re-pack takes from the earlier package that it keeps aside: the files that the
// record of its copy proves unchanged in the package (as the run proves them before it sets
// them aside) and in the source.
void ForeseeKeptFiles(PreflightReport& report, CWalkRecord& record)
{
    CCopiedFiles copied;
    if (report.earlierAction != EarlierPackageAction::KeptAside || report.fullCopy
        || !ReadCopiedFiles(report.packageFolder, report.sourceFolder, copied))
        return;
    copied.Restate(SoleFileStatesBelow(report.packageFolder), CCopiedFiles::Scope::All,
                   CCopiedFiles::ChangeTime::MustMatch);
    UnchangedFileCount count(copied);
    if (record.Replay(report.sourceFolder, count, CWalkRecord::Listener()) != WalkEnd::RootUnreadable)
        report.kept = count.totals;
}

// The size of the data set against the free space of the package folder's file system, by
// the space check's rule.
void ForeseeSpaceCheck(PreflightReport& report)
{
    // The run's own walk of the source and its decisions: what the run takes (in Global mode
    // what the filter keeps), what it drops, and the lines it logs about the entries.
    CWalkRecord record;
    SourceMeasure measured;
    QStringList lines;
    const auto judged = [&report](const SourceEntryDecision& decision) {
        report.outsideLinks += decision.findings.outsideLinks;
        report.windowsNames += decision.findings.names;
    };
    report.measured = MeasureRunSource(report.sourceFolder, report.packageFolder, report.global,
                                       record, measured, CStopToken::Never(), ProgressReport(),
                                       judged, &lines);
    report.dataSet = {measured.files, measured.bytes};
    if (!report.measured) {
        report.refusals.append(QStringLiteral("The source folder cannot be measured: ")
                               + report.sourceFolder);
        return;
    }
    report.copied = {record.FileCount(), record.ByteCount()};
    report.leftOut = {measured.files - record.FileCount(), measured.bytes - record.ByteCount()};
    report.warnings += lines;
    if (report.global && report.scanWorldFileWritten)
        ForeseeScanWorldFile(report);

    report.freeKnown = QueryAvailableBytes(PackageDiskOf(report.packageFolder), report.freeBytes);
    if (!report.freeKnown) {
        report.refusals.append(
            QStringLiteral("The free space of the package folder's file system cannot be "
                           "queried: ")
            + report.packageFolder);
        return;
    }
    ForeseeEarlierPackage(report);
    ForeseeKeptFiles(report, record);
    // The emptied earlier package leaves its room to the new one.
    const quint64 freed =
        report.earlierAction == EarlierPackageAction::EmptiedFirst ? report.packageFolderBytes : 0;
    if (!FitsInFreeSpace(report.dataSet.bytes, report.freeBytes + freed))
        report.refusals.append(LoadResourceString(IDS_NOT_ENOUGH_SPACE));
}

// The markup a run reads a site's links from, as the run decides it for the packaged site at
// `packagedSite`: the one the viewer stored for the site's former GUID (the last Qarn:Uid of
// its metadata) when it is to be copied in, else the site's own markup.xml. Metadata and store
// problems become the warnings the run would log; the run then keeps the site's markup unread.
void FindSiteMarkup(PreflightSite& site, const QString& packagedSite, PreflightReport& report)
{
    // The run reads the copy of the source's metadata and names the copy.
    const QString metaName = QString::fromLatin1(kSiteMetaName);
    CXmlDocumentWrapper meta;
    CXmlNodeList uids;
    QString warning;
    if (!LoadSiteGuids(JoinPath(packagedSite, metaName), JoinPath(site.folder, metaName), meta,
                       uids, warning, CStopToken::Never())) {
        report.warnings.append(warning);
        return;
    }
    const StoredMarkupDecision stored =
        FindStoredMarkup(packagedSite, CXmlNodeWrapper(uids.back()).GetText());
    if (!stored.WarningLine().isEmpty())
        report.warnings.append(stored.WarningLine());
    if (!stored.SiteGoesOn())
        return;
    if (stored.action == StoredMarkupAction::Copy) {
        site.markupFile = stored.storePath;
        site.markupFromStore = true;
        return;
    }
    const QString ownMarkup = JoinPath(site.folder, QString::fromLatin1(kMarkupName));
    if (PathExists(ownMarkup))
        site.markupFile = ownMarkup;
}

QString SharedDataFolderOf(const PreflightReport& report)
{
    return JoinPath(report.packageFolder, QString::fromLatin1(kSharedDataName));
}

// One link as the run decides it, appended to `links` unless the run leaves it alone; the
// record of gathered files goes on as the run's does.
void ForeseeLink(const QString& linkText, const QString& baseFolder, const LinkedFilePlace& place,
                 CLinkedFileRecord& gathered, PreflightReport& report,
                 std::vector<PreflightLink>& links)
{
    PreflightLink link;
    link.linkText = linkText;
    link.path = LinkedFilePath(link.linkText, baseFolder);
    if (link.path.isEmpty())
        return;
    const LinkedFileDecision decision = DecideLinkedFile(place, gathered, link.path);
    link.action = decision.action;
    link.found = decision.action != LinkedFileAction::NotFound;
    link.partOfPackage = decision.action == LinkedFileAction::PartOfPackage;
    link.storedName = decision.storedName;
    if (!decision.Gathered())
        report.errors.append(decision.ErrorLine());
    if (!decision.replaces.isEmpty())
        report.warnings.append(
            ReplacedLinkedFileWarning(link.path, decision.replaces, place.sharedDataFolder));
    if (decision.action == LinkedFileAction::Copy || decision.action == LinkedFileAction::InPlace)
        gathered.push_back({link.path, link.storedName});
    links.push_back(link);
}

// The site's links as the run would gather them, continuing the run's record of gathered
// files in `gathered` so that stored names are numbered as the run numbers them.
void ForeseeSiteLinks(PreflightSite& site, CLinkedFileRecord& gathered, const RunOutputs& outputs,
                      PreflightReport& report)
{
    const QString packagedSite = JoinPath(report.packageFolder, site.name);
    FindSiteMarkup(site, packagedSite, report);
    if (site.markupFile.isEmpty())
        return;
    CXmlElementTexts markup;
    if (!markup.LoadFile(site.markupFile, MarkupElementNames())) {
        // The run reads the markup from the package, where it names it.
        const QString packagedMarkup = JoinPath(packagedSite, QString::fromLatin1(kMarkupName));
        report.errors.append(
            WithReason(LoadResourceString(IDS_ERR_OPEN) + packagedMarkup, markup.ReadRefusal()));
        return;
    }
    // Links that climb with ".." are written from the site's folder in the source.
    const QString baseFolder =
        LinkBaseFolder(JoinPath(site.folder, QString::fromLatin1(kMarkupName)), report.sourceFolder);
    const QString sharedData = SharedDataFolderOf(report);
    const LinkedFilePlace place{nullptr, sharedData, report.global, outputs};
    for (const std::size_t element : MarkupLinkElements(markup))
        ForeseeLink(markup.Text(element), baseFolder, place, gathered, report, site.links);
}

// What a Global run does with the links of its geotags, after those of the sites: the package's
// GeoTags.xml is the source's, and its links name files of the package, which it reads from
// the source.
void ForeseeGeoTagLinks(CLinkedFileRecord& gathered, const RunOutputs& outputs,
                        PreflightReport& report)
{
    if (!report.global || !FolderHasEntry(report.sourceFolder, GeoTagsName()))
        return;
    // The run reads and names the package's copy.
    report.geoTagsFile = JoinPath(report.packageFolder, GeoTagsName());
    CXmlDocumentWrapper document;
    if (!document.IsValid() || !document.LoadFile(JoinPath(report.sourceFolder, GeoTagsName()))) {
        report.errors.append(WithReason(LoadResourceString(IDS_ERR_OPEN) + report.geoTagsFile,
                                        document.ReadRefusal()));
        return;
    }
    const CGlobalPackage package(report.sourceFolder, report.packageFolder);
    const QString sharedData = SharedDataFolderOf(report);
    const LinkedFilePlace place{&package, sharedData, report.global, outputs};
    const QString baseFolder = GeoTagLinkBase(report.geoTagsFile, report.packageFolder);
    for (const pugi::xml_node& link : GeoTagLinkNodes(document))
        ForeseeLink(CXmlNodeWrapper(link).GetText(), baseFolder, place, gathered, report,
                    report.geoTagLinks);
}

// A Global package holds, for each name, the last file gathered under it: every link to a
// different file of that name shows the holder instead of its own file.
void ForeseeReplacedLinks(const CLinkedFileRecord& gathered, PreflightReport& report)
{
    if (!report.global)
        return;
    // Geotag links name files of the package, which it reads from the source.
    const CGlobalPackage package(report.sourceFolder, report.packageFolder);
    const auto showHolder = [&](PreflightLink& link) {
        if (link.storedName.isEmpty())
            return;
        const QString holder = gathered.EarlierSourceOf(link.storedName);
        if (holder != link.path
            && !SameFileContent(PackagedFileSource(&package, link.path), PackagedFileSource(&package, holder)))
            link.replacedBy = holder;
    };
    for (PreflightSite& site : report.sites)
        std::for_each(site.links.begin(), site.links.end(), showHolder);
    std::for_each(report.geoTagLinks.begin(), report.geoTagLinks.end(), showHolder);
}

// The archive leaves out, with a line, a file whose name Windows cannot hold: a gathered
// linked file keeps its own name in a Global package, once for each name.
void ForeseeGatheredNamesLeftOut(const CLinkedFileRecord& gathered, PreflightReport& report)
{
    if (!report.global)
        return;
    const QString sharedData = SharedDataFolderOf(report);
    QSet<QString> said;
    for (std::size_t i = 0; i < gathered.size(); ++i) {
        const QString& name = gathered[i].strStoredName;
        if (IsWindowsName(NativePathBytes(name)) || said.contains(name))
            continue;
        said.insert(name);
        const QString line =
            LeftOutWarning(JoinPath(sharedData, name), LeftOutEntry(TreeEntry(), LeftOutReason::WindowsName));
        report.windowsNames.append(line);
        report.warnings.append(line);
    }
}

} // namespace

QStringList PreflightReport::Refusals(QuestionAnswers answers) const
{
    QStringList found = refusals;
    if (answers == QuestionAnswers::ByUser) {
        for (const PreflightQuestion& question : questions)
            found.removeAll(question.refusal);
    }
    return found;
}

PreflightVerdict PreflightReport::Verdict(QuestionAnswers answers) const
{
    if (!Refusals(answers).isEmpty())
        return PreflightVerdict::Refused;
    return errors.isEmpty() ? PreflightVerdict::Succeeds : PreflightVerdict::LogsErrors;
}

PreflightReport RunPreflight(const QString& sourceFolder, const QString& packageLocation,
                             bool global, bool answerYes, bool force, bool fullCopy)
{
    PreflightReport report;
    report.global = global;
    report.fullCopy = fullCopy;
    report.sourceFolder = sourceFolder;
    report.packageFolder = RunPackageFolder(sourceFolder, packageLocation, global);

    if (global) {
        report.archivePath = PlanPackageArchive(sourceFolder, report.packageFolder).archivePath;
        if (!FolderHasEntry(sourceFolder, QStringLiteral("SiteMap.htm")))
            report.refusals.append(LoadResourceString(IDS_SITEMAP_HTM_MISSING));
        if (!FolderHasEntry(sourceFolder, QStringLiteral("SiteMap.png")))
            report.refusals.append(LoadResourceString(IDS_SITEMAP_PNG_MISSING));
    }
    ForeseeInputChecks(packageLocation, answerYes, force, report);
    if (sourceFolder.isEmpty() || !PathExists(sourceFolder))
        return report;
    if (global)
        report.scanWorldFileWritten = ScanWorldFileWritten(sourceFolder);

    const QStringList siteFolders = FindSiteFolders(sourceFolder);
    if (siteFolders.isEmpty()) {
        report.refusals.append(LoadResourceString(IDS_NO_VANTORA_DATA));
        return report;
    }
    ForeseeSpaceCheck(report);

    CLinkedFileRecord gathered;
    const RunOutputs outputs =
        RunOutputsOf(sourceFolder, report.packageFolder, packageLocation, global);
    // The run counts the sites of the source, yet walks the sites of its package: a site whose
    // metadata the copy leaves out is counted and not walked, a Global site folder without
    // metadata walked and not counted.
    QStringList subFolders;
    ListSubFolders(sourceFolder, subFolders);
    for (const QString& folder : subFolders) {
        PreflightSite site;
        site.folder = folder;
        site.name = LastPathComponent(folder);
        const bool packaged = !(global && IsFolderLeftOutOfGlobalPackage(site.name))
                              && IsPackagedSite(folder, folder, global);
        if (packaged)
            ForeseeSiteLinks(site, gathered, outputs, report);
        if (siteFolders.contains(folder))
            report.sites.push_back(site);
    }
    ForeseeGeoTagLinks(gathered, outputs, report);
    ForeseeReplacedLinks(gathered, report);
    ForeseeGatheredNamesLeftOut(gathered, report);
    return report;
}
