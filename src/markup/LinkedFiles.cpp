// Linked files: every local file that a site's markup links to is copied once into the run's
// shared data folder and the link is rewritten relative to it, so the package keeps working on
// another computer. Web addresses are left as they are.
#include "markup/LinkedFiles.h"

#include "global/GlobalPackage.h"
#include "global/PackageArchive.h"
#include "markup/MarkupSteps.h"
#include "platform/FileIdentity.h"
#include "platform/PathRules.h"
#include "support/ChangingFiles.h"
#include "support/ErrorRecord.h"
#include "support/FileSystem.h"
#include "support/Messages.h"
#include "support/PackLog.h"
#include "support/PackageNames.h"
#include "support/StopToken.h"
#include "support/XmlElementTexts.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace {

const QString kDotDot = QStringLiteral("..");
const QString kUrlElement = QStringLiteral("mv:Url");
const QString kLinkElement = QStringLiteral("mv:Link");
const QString kHrefElement = QStringLiteral("mv:HREF");
const QString kGuidElement = QStringLiteral("mv:GUID");
const QString kTextWarningPrefix = QStringLiteral("Warning: ");

// The text that the viewer follows from a site folder to a file of the shared data folder.
// It keeps backslashes on every platform: the viewer reads it, not this system.
QString SharedDataLink(const QString& sharedDataName, const QString& storedName)
{
    return QStringLiteral("..\\") + sharedDataName + QLatin1Char('\\') + storedName;
}

// True when the link names a system folder, as written or where its links lead.
bool LeadsIntoSystemFolder(const QString& linkPath)
{
    if (IsSystemPath(linkPath))
        return true;
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(ToFsPath(linkPath), ec);
    return !ec && IsSystemPath(FromFsPath(real));
}

// `path` as it is reached: links resolved where it exists, cleaned where it does not.
QString RealPath(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(ToFsPath(path), ec);
    return ec ? QDir::toNativeSeparators(QDir::cleanPath(path)) : FromFsPath(real);
}

// True when `path` and `output` are one entry, by path or by identity (a hard link).
bool IsSameEntry(const QString& path, const QString& output)
{
    const QString real = RealPath(path);
    const QString realOutput = RealPath(output);
    return real == realOutput || IdentityOf(NativePath(real)) == IdentityOf(NativePath(realOutput));
}

// True when an entry (a file, a folder, a link even to nothing) has exactly the name that
// ends `path`: a '?' or '*' in it is a character of the name, never a pattern. A path that
// ends in a separator names no entry.
bool HasEntryNamed(const QString& path)
{
    if (path.isEmpty() || path.endsWith(PathSeparator()) || path.endsWith(QLatin1Char('/')))
        return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(ToFsPath(path), ec));
}

// True when `path` is, or leads to, a regular file: the only kind a copy can read through.
bool IsRegularFile(const QString& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(ToFsPath(path), ec);
}

bool IsDecimalDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

} // namespace

bool IsPlainFileName(const QString& name)
{
    if (name.contains(kDotDot))
        return false;
    for (const QChar ch : name) {
        if (ch.unicode() < 0x20 || QStringLiteral("/\\:<>\"|?*").contains(ch))
            return false;
    }
    return true;
}

bool IsSystemPath(const QString& path, PathStyle style)
{
    if (style == PathStyle::Windows) {
        QString text = path.trimmed();
        text.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (text.startsWith(QStringLiteral("\\\\.\\")))
            return true;
        if (!text.startsWith(QStringLiteral("\\\\?\\")))
            return false;
        // The long-path form of an ordinary drive path or share is the user's data.
        const QString rest = text.mid(4);
        const bool drivePath = rest.size() >= 2 && rest.at(0).isLetter()
                               && rest.at(1) == QLatin1Char(':');
        return !drivePath && !rest.startsWith(QStringLiteral("UNC\\"), Qt::CaseInsensitive);
    }
    const QString clean = QDir::cleanPath(path);
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const QString folder = QLatin1String(root);
        if (clean == folder || clean.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool IsNumberToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    bool pointSeen = false;
    for (int i = 0; i < text.length(); ++i) {
        const QChar ch = text.at(i);
        if (IsDecimalDigit(ch))
            continue;
        if (ch == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (ch == QLatin1Char('-') && i == 0)
            continue;
        return false;
    }
    return true;
}

bool IsRunOutput(const RunOutputs& outputs, const QString& path)
{
    if (!outputs.folder.isEmpty() && IsSameOrInside(RealPath(path), RealPath(outputs.folder)))
        return true;
    for (const QString& entry : outputs.entries) {
        if (!entry.isEmpty() && IsSameEntry(path, entry))
            return true;
    }
    return false;
}

RunOutputs RunOutputsOf(const QString& sourceFolder, const QString& packageFolder,
                        const QString& packageLocation, bool global)
{
    RunOutputs outputs;
    if (!global) {
        outputs.folder = packageFolder;
        return outputs;
    }
    outputs.entries << packageFolder << JoinPath(packageLocation, QString::fromLatin1(kPackLogName))
                    << PlanPackageArchive(sourceFolder, packageFolder).archivePath;
    return outputs;
}

QString PartOfPackageError(const QString& linkPath)
{
    return QStringLiteral("Error: the linked file is part of the package: ") + linkPath;
}

QString ReplacedLinkedFileWarning(const QString& linkPath, const QString& replaced,
                                  const QString& sharedDataFolder)
{
    return kTextWarningPrefix + linkPath + QStringLiteral(" replaced ") + replaced
           + QStringLiteral(" in ") + sharedDataFolder;
}

bool IsWebAddress(const QString& linkText)
{
    if (HasEntryNamed(linkText))
        return false;

    static const char* const kWebMarks[] = {"http:", "www.", ".com", ".org", ".net"};
    for (const char* mark : kWebMarks) {
        if (linkText.contains(QLatin1String(mark), Qt::CaseSensitive))
            return true;
    }

    // A dotted address of four numbers, of any size.
    const QStringList tokens = linkText.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        if (!IsNumberToken(token))
            return false;
    }
    return tokens.size() == 4;
}

bool ResolveRelativePath(const QString& baseFolder, const QString& relativeText, QString& result,
                         PathStyle style)
{
    QString base = baseFolder.trimmed();
    QString relative = relativeText.trimmed();
    // Every ".." costs one level of the base and the text's first three characters, wherever
    // it stands; the text shrinks each time, so this ends.
    while (relative.contains(kDotDot)) {
        const int separator = LastSeparatorIndex(base, style);
        if (separator < 0)
            return false;
        base.truncate(separator);
        relative.remove(0, 3);
    }
    result = base + PathSeparator(style) + relative;
    return true;
}

QString LinkBaseFolder(const QString& filePath, const QString& parentFolder)
{
    const int fileSeparator = LastSeparatorIndex(filePath);
    if (fileSeparator < 0)
        return QString();
    const QString holdingFolder = filePath.left(fileSeparator);
    if (LastSeparatorIndex(holdingFolder) < 0)
        return QString();
    return JoinPath(parentFolder, LastPathComponent(holdingFolder));
}

QString LinkedFilePath(const QString& linkText, const QString& baseFolder)
{
    if (linkText.isEmpty())
        return QString();
    QString path = LinkTextToPath(linkText);
    if (path.contains(kDotDot)) {
        if (baseFolder.isEmpty())
            return QString();
        // Too many levels: the text is used as it stands, and is then normally not found.
        QString resolved;
        if (ResolveRelativePath(baseFolder, path, resolved))
            path = resolved;
    }
    return IsWebAddress(path) ? QString() : path;
}

QStringList MarkupElementNames()
{
    return {kUrlElement, kLinkElement, kHrefElement, kGuidElement};
}

std::vector<std::size_t> MarkupLinkElements(const CXmlElementTexts& markup)
{
    // A markup that has mv:Url elements keeps its mv:Link elements as they are.
    std::vector<std::size_t> links = markup.Named(kUrlElement);
    if (links.empty())
        links = markup.Named(kLinkElement);
    const std::vector<std::size_t> hrefs = markup.Named(kHrefElement);
    links.insert(links.end(), hrefs.begin(), hrefs.end());
    return links;
}

bool GatherLink(MarkupRun& run, const QString& linkText, const QString& baseFolder,
                QString& sharedDataLink)
{
    const QString path = LinkedFilePath(linkText, baseFolder);
    if (path.isEmpty())
        return false;

    QString storedName;
    if (!CopyLinkedFile(run, path, storedName))
        return false;
    sharedDataLink = SharedDataLink(run.sharedDataName, storedName);
    return true;
}

bool LinkedFileDecision::Gathered() const
{
    return action == LinkedFileAction::Known || action == LinkedFileAction::InPlace
           || action == LinkedFileAction::Copy;
}

QString LinkedFileDecision::ErrorLine() const
{
    switch (action) {
    case LinkedFileAction::NotFound:
        return LoadResourceString(IDS_ERR_FIND_LINKED_FILE) + linkPath;
    case LinkedFileAction::InSystemFolder:
        return LoadResourceString(IDS_ERR_COPY) + linkPath;
    case LinkedFileAction::PartOfPackage:
        return PartOfPackageError(linkPath);
    case LinkedFileAction::NotAFile:
        return LoadResourceString(IDS_ERR_COPY) + linkPath + QStringLiteral(" to ") + destination;
    case LinkedFileAction::Known:
    case LinkedFileAction::InPlace:
    case LinkedFileAction::Copy:
        break;
    }
    return QString();
}

LinkedFileDecision DecideLinkedFile(const LinkedFilePlace& place, const CLinkedFileRecord& gathered,
                                    const QString& linkPath, const CStopToken& stop)
{
    LinkedFileDecision decision;
    decision.linkPath = linkPath;
    // A Global package's geotags link files of the package, which lie in the source folder.
    decision.readPath = PackagedFileSource(place.package, linkPath);
    if (!HasEntryNamed(decision.readPath))
        return decision;

    // Nothing of the system's own folders goes into a package: a link there could carry the
    // environment or endless device data.
    if (LeadsIntoSystemFolder(decision.readPath)) {
        decision.action = LinkedFileAction::InSystemFolder;
        return decision;
    }

    const int known = gathered.FindSource(linkPath);
    if (known >= 0) {
        decision.action = LinkedFileAction::Known;
        decision.storedName = gathered[static_cast<std::size_t>(known)].strStoredName;
        return decision;
    }

    const QString storedName = gathered.StoredNameFor(LastPathComponent(linkPath), place.global);
    decision.destination = JoinPath(place.sharedDataFolder, storedName);
    if (linkPath == decision.destination) {
        decision.action = LinkedFileAction::InPlace;
        decision.storedName = storedName;
        return decision;
    }
    // Anything else the run writes is no file of the source's: gathered, it would carry the
    // run's own output into the package.
    if (IsRunOutput(place.outputs, decision.readPath)) {
        decision.action = LinkedFileAction::PartOfPackage;
        return decision;
    }
    if (!IsRegularFile(decision.readPath)) {
        decision.action = LinkedFileAction::NotAFile;
        return decision;
    }
    decision.action = LinkedFileAction::Copy;
    decision.storedName = storedName;
    // A Global package keeps the name, so the earlier file's links now show this one; that
    // is worth a line when it is another file, not the same one found along another path.
    const QString earlier = place.global ? gathered.EarlierSourceOf(storedName) : QString();
    if (!earlier.isEmpty()
        && !SameFileContent(decision.readPath, PackagedFileSource(place.package, earlier), stop))
        decision.replaces = earlier;
    return decision;
}

bool CopyLinkedFile(MarkupRun& run, const QString& linkPath, QString& storedName)
{
    const LinkedFilePlace place{run.package, run.sharedDataFolder, run.global, run.outputs};
    const LinkedFileDecision decision = DecideLinkedFile(place, run.filePairs, linkPath, run.stop);
    storedName = decision.storedName;
    if (!decision.Gathered()) {
        run.log.AddErrorLine(decision.ErrorLine());
        return false;
    }
    if (decision.action == LinkedFileAction::Copy) {
        const QString& readPath = decision.readPath;
        const QString& destination = decision.destination;
        bool changed = false;
        ErrorRecord failure;
        if (!CopyFileContent(readPath, destination, run.stop, &changed, &failure)) {
            run.NoteWriteFailure(failure);
            run.log.AddErrorLine(LoadResourceString(IDS_ERR_COPY) + linkPath
                                     + QStringLiteral(" to ") + destination,
                                 failure);
            storedName.clear();
            return false;
        }
        if (changed)
            run.log.AddWarningLine(ChangedWhileCopiedWarning(linkPath));
        if (!decision.replaces.isEmpty())
            run.log.AddWarningLine(
                ReplacedLinkedFileWarning(linkPath, decision.replaces, run.sharedDataFolder));
    }
    if (decision.action != LinkedFileAction::Known)
        run.filePairs.push_back({linkPath, storedName});
    return true;
}

bool RewriteMarkupLinks(MarkupRun& run, const QString& markupPath, const QString& newSiteGuid)
{
    // Read without a tree: a markup can hold hundreds of megabytes.
    CXmlElementTexts markup;
    if (!markup.LoadFile(PackagedFileSource(run.package, markupPath), MarkupElementNames(), run.stop)) {
        // A stop ends the step without a line: the run says it stopped.
        if (run.stop.Requested())
            return false;
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_OPEN) + markupPath, markup.ReadRefusal());
        return false;
    }

    // Links that climb with ".." were written from the site's folder in the source; the
    // package keeps the source's folder names.
    const QString baseFolder = LinkBaseFolder(markupPath, run.sourceFolder);

    for (const std::size_t link : MarkupLinkElements(markup)) {
        if (run.stop.Requested())
            return false;
        QString sharedDataLink;
        if (GatherLink(run, markup.Text(link), baseFolder, sharedDataLink))
            markup.SetText(link, sharedDataLink);
    }

    if (!newSiteGuid.isEmpty()) {
        for (const std::size_t guid : markup.Named(kGuidElement))
            markup.SetText(guid, newSiteGuid);
    }

    ErrorRecord failure;
    if (!markup.SaveFile(markupPath, &failure, ReplacingFlush::WithThePackage)) {
        run.NoteWriteFailure(failure);
        run.log.AddErrorLine(LoadResourceString(IDS_ERR_SAVE) + markupPath, failure);
        return false;
    }
    return true;
}
