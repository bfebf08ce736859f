// The byte checks of an archive: its structure and every entry's content (global/ZipReader),
// and what a recipient's computer, Windows above all, would unpack from each entry: its name,
// the kind of file its mode makes and the names Windows takes for one another.
#include "pack/VerifySteps.h"

#include "platform/NativePath.h"
#include "support/PackageNames.h"
#include "support/WindowsNames.h"

#include <utf8.h>

#include <QDir>

#include <algorithm>
#include <map>

namespace {

constexpr quint16 kUtf8Flag = 0x0800;
constexpr quint32 kDosFolderAttribute = 0x10;
// The kinds of file of a POSIX mode.
constexpr quint32 kKindMask = 0170000;
constexpr quint32 kSocket = 0140000;
constexpr quint32 kSymbolicLink = 0120000;
constexpr quint32 kRegularFile = 0100000;
constexpr quint32 kBlockDevice = 0060000;
constexpr quint32 kFolder = 0040000;
constexpr quint32 kCharacterDevice = 0020000;
constexpr quint32 kFifo = 0010000;
// Set-user-ID, set-group-ID and sticky.
constexpr quint32 kSpecialBits = 07000;
// As much of a link's target as the report shows: more is no path.
constexpr int kLongestLinkTarget = 4096;

// What is wrong with an entry's name for unpacking it anywhere: empty when nothing is.
QString NameFault(const QByteArray& name)
{
    // Tested before the split, since "/a" would otherwise be told as an empty part. The second
    // test catches a drive letter: in "C:/a" the byte at index 1 is the colon.
    if (name.startsWith('/') || (name.size() >= 2 && name.at(1) == ':'))
        return QStringLiteral("its name is an absolute path");
    if (name.contains('\\'))
        return QStringLiteral("its name holds a backslash");
    // One closing "/" is cut off so that the split yields no empty last part: "Package/Site/"
    // gives "Package" and "Site", while "Package//" still leaves an empty part and is refused.
    const QByteArray path = name.endsWith('/') ? name.chopped(1) : name;
    for (const QByteArray& part : path.split('/')) {
        if (part == "..")
            return QStringLiteral("its name climbs out with \"..\"");
        if (part.isEmpty() || part == ".")
            return QStringLiteral("its name has an empty or \".\" part");
        if (!IsWindowsName(part))
            return QStringLiteral("name not valid on Windows");
    }
    return QString();
}

// A name beyond ASCII reads alike everywhere only when it is UTF-8 and says so: readers decode
// a name without the flag as code page 437. A name that is not UTF-8 at all goes without the
// flag, as the writer stores it, and unpacks as its bytes.
QString NameEncodingFault(const ZipReaderEntry& entry)
{
    const QByteArray& name = entry.name;
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const bool utf8 = utf8::is_valid(name.begin(), name.end());
    const bool flagged = (entry.flags & kUtf8Flag) != 0;
    if (flagged && !utf8)
        return QStringLiteral("its name is flagged as UTF-8 but is not UTF-8");
    if (!flagged && !ascii && utf8)
        return QStringLiteral("its name is UTF-8 without the UTF-8 flag: other readers decode "
                              "it as code page 437");
    return QString();
}

// The targets of the entries that unpack as symbolic links, by their names, as far as they
// were read.
using LinkTargets = std::map<QByteArray, QByteArray>;

bool IsSymbolicLink(const ZipReaderEntry& entry)
{
    return (entry.Mode() & kKindMask) == kSymbolicLink;
}

// Gathers the target of an entry that unpacks as a symbolic link (its content) into
// `targets`, up to the length of a path; no sink for other entries.
CZipReader::ContentSink LinkTargetSink(const ZipReaderEntry& entry, LinkTargets& targets)
{
    if (!IsSymbolicLink(entry))
        return CZipReader::ContentSink();
    QByteArray& target = targets[entry.name];  // a map: the reference stays valid
    return [&target](const char* data, size_t length) {
        target.append(data, int(std::min<size_t>(length, size_t(kLongestLinkTarget - target.size()))));
    };
}

// What unpacking the entry makes other than a plain file or folder of its name: empty when
// nothing else. Readers take the upper half of the attributes as a POSIX mode when it is set,
// for most of the systems an entry can say made it.
QString UnpackFault(const ZipReaderEntry& entry, const LinkTargets& targets)
{
    const quint32 mode = entry.Mode();
    if (IsSymbolicLink(entry)) {
        const auto target = targets.find(entry.name);
        if (target == targets.end())
            return QStringLiteral("it unpacks as a symbolic link");
        // The report keeps one line per problem, whatever the target holds.
        QString shown = QString::fromUtf8(target->second);
        std::replace_if(
            shown.begin(), shown.end(),
            [](QChar c) { return c.category() == QChar::Other_Control; },
            QChar::ReplacementCharacter);
        return QStringLiteral("it unpacks as a symbolic link to ") + shown;
    }
    switch (mode & kKindMask) {
    case 0:
        break;
    case kRegularFile:
        if (entry.IsFolder())
            return QStringLiteral("its mode makes a file of a folder's name");
        break;
    case kFolder:
        if (!entry.IsFolder())
            return QStringLiteral("its mode makes a folder of a file's name");
        break;
    case kBlockDevice:
    case kCharacterDevice:
        return QStringLiteral("it unpacks as a device");
    case kFifo:
        return QStringLiteral("it unpacks as a FIFO");
    case kSocket:
        return QStringLiteral("it unpacks as a socket");
    default:
        return QStringLiteral("its mode is of no known kind of file");
    }
    if (mode & kSpecialBits)
        return QStringLiteral("its mode sets the set-user-ID, set-group-ID or sticky bit");
    if ((entry.externalAttributes & kDosFolderAttribute) && !entry.IsFolder())
        return QStringLiteral("its attributes make a folder of a file's name");
    return QString();
}

// The path as Windows compares it: letter case and Unicode normalisation aside, without a
// folder's slash.
QString SameNameForm(const QByteArray& name)
{
    return WindowsSameNameForm(PathFromNativeBytes(name.endsWith('/') ? name.chopped(1) : name));
}

// Adds the forms of the folders that `name` lies in, from its own folder up to the first one
// known already: every known form comes with the forms of the folders above it, so a deep tree
// costs once per folder rather than once per level of every entry.
void AddImpliedFolders(const QByteArray& name, QSet<QString>& folders)
{
    for (int slash = name.lastIndexOf('/', name.endsWith('/') ? name.size() - 2 : -1); slash > 0;
         slash = name.lastIndexOf('/', slash - 1)) {
        const QString form = SameNameForm(name.left(slash));
        if (folders.contains(form))
            return;
        folders.insert(form);
    }
}

// The entries one by one, and the names that Windows would unpack into one file: repeats,
// names that differ only as Windows ignores, a file where a folder of the same name is.
void CheckEntries(const std::vector<ZipReaderEntry>& entries, const LinkTargets& linkTargets,
                  VerifyReport& report)
{
    QSet<QByteArray> seen;
    QHash<QString, QByteArray> files;  // the form of each file entry's name -> the name
    QSet<QString> folders;  // the forms of the folders: entries and those their names imply
    for (const ZipReaderEntry& entry : entries) {
        const QString path = QString::fromUtf8(entry.name);
        for (const QString& fault : {NameFault(entry.name), NameEncodingFault(entry),
                                     UnpackFault(entry, linkTargets)})
            if (!fault.isEmpty())
                report.AddError(path, fault);
        if (seen.contains(entry.name))
            report.AddError(path, QStringLiteral("two entries have this name"));
        seen.insert(entry.name);
        const QString form = SameNameForm(entry.name);
        AddImpliedFolders(entry.name, folders);
        if (entry.IsFolder()) {
            folders.insert(form);
            continue;
        }
        const auto earlier = files.constFind(form);
        if (earlier != files.constEnd() && earlier.value() != entry.name)
            report.AddError(path, QStringLiteral("Windows takes it for the same file as ")
                                      + QString::fromUtf8(earlier.value()));
        files.insert(form, entry.name);
    }
    for (const ZipReaderEntry& entry : entries)
        if (!entry.IsFolder() && folders.contains(SameNameForm(entry.name)))
            report.AddError(QString::fromUtf8(entry.name),
                            QStringLiteral("it is a file and also a folder of the same name"));
}

// The top folder that every entry with a sound name lies under; "" when they do not share one.
// A file at the top is a top of its own, which no package folder is.
QString TopFolder(const std::vector<ZipReaderEntry>& entries, VerifyReport& report)
{
    QSet<QByteArray> tops;
    bool fileAtTop = false;
    for (const ZipReaderEntry& entry : entries) {
        if (!NameFault(entry.name).isEmpty())
            continue;
        tops.insert(entry.name.split('/').first());
        fileAtTop = fileAtTop || !entry.name.contains('/');
    }
    if (tops.size() != 1 || fileAtTop) {
        report.AddError(QString(), QStringLiteral("the entries do not lie in one package folder"));
        return QString();
    }
    return QString::fromUtf8(*tops.begin());
}

} // namespace

CArchiveContent::CArchiveContent(const QString& archivePath, const QString& topFolder,
                                 std::unique_ptr<CZipFileInput> input,
                                 std::unique_ptr<CZipReader> reader)
    : m_archivePath(archivePath), m_topFolder(topFolder), m_input(std::move(input)),
      m_reader(std::move(reader))
{
}

QString CArchiveContent::Root() const
{
    return QDir::toNativeSeparators(m_archivePath + QLatin1Char('/') + m_topFolder);
}

QStringList CArchiveContent::SiteFolders() const
{
    QStringList sites;
    for (const QString& file : m_files) {
        const QStringList parts = file.split(QLatin1Char('/'));
        if (parts.size() == 2 && parts.at(1) == QLatin1String(kSiteMetaName)
            && m_files.contains(parts.at(0) + QLatin1Char('/') + QLatin1String(kSiteDocumentName)))
            sites.append(parts.at(0));
    }
    SortAsWindowsLists(sites);
    return sites;
}

bool CArchiveContent::HasFile(const QString& relativePath) const
{
    return m_files.contains(relativePath);
}

bool CArchiveContent::ReadDocument(const QString& relativePath, QByteArray& bytes,
                                   ErrorRecord*) const
{
    const auto found = m_documents.constFind(relativePath);
    if (found == m_documents.constEnd())
        return false;
    const ZipReaderEntry& entry = m_reader->Entries()[found.value()];
    bytes.clear();
    bytes.reserve(int(entry.size));
    return m_reader->ReadEntryContent(entry, [&bytes](const char* data, size_t length) {
        bytes.append(data, int(length));
    });
}

QString CArchiveContent::ReportPath(const QString& relativePath) const
{
    return m_topFolder + QLatin1Char('/') + relativePath;
}

bool CArchiveContent::IsDocument(const QString& relativePath)
{
    // The documents at the top and in the site folders.
    return relativePath.count(QLatin1Char('/')) <= 1
           && (relativePath.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
               || relativePath.endsWith(QLatin1String(".xslt"), Qt::CaseInsensitive));
}

void CArchiveContent::AddFile(const QString& relativePath)
{
    m_files.insert(relativePath);
}

void CArchiveContent::AddDocument(const QString& relativePath, size_t index)
{
    m_documents.insert(relativePath, index);
}

bool CheckArchiveBytes(VerifyReport& report, std::unique_ptr<CArchiveContent>& content,
                       const CStopToken& stop, const VerifyProgress& progress)
{
    auto input = std::make_unique<CZipFileInput>(NativePath(report.packagePath));
    if (!input->IsOpen()) {
        report.AddError(QString(), QStringLiteral("cannot open the archive: ") + input->ErrorText());
        report.outcome = VerifyOutcome::Unreadable;
        return true;
    }
    auto reader = std::make_unique<CZipReader>(*input);
    size_t problemsTaken = 0;
    const auto takeProblems = [&] {
        for (; problemsTaken < reader->Problems().size(); ++problemsTaken) {
            const ZipProblem& problem = reader->Problems()[problemsTaken];
            report.AddError(QString::fromUtf8(problem.entryName), problem.text);
        }
    };
    const bool listed = reader->ReadDirectory();
    takeProblems();
    if (!listed)
        return true;
    const std::vector<ZipReaderEntry>& entries = reader->Entries();
    const QString topFolder = TopFolder(entries, report);
    if (topFolder.isEmpty()) {
        CheckEntries(entries, LinkTargets(), report);
        return true;
    }

    // Every entry's content is checked as it streams by; the names are noted for the meaning
    // checks, and which entries are their documents.
    const QString prefix = topFolder + QLatin1Char('/');
    QSet<QString> files;
    QHash<QString, size_t> documents;
    for (size_t index = 0; index < entries.size(); ++index) {
        const ZipReaderEntry& entry = entries[index];
        const QString name = QString::fromUtf8(entry.name);
        if (entry.IsFolder() || !name.startsWith(prefix))
            continue;
        const QString relativePath = name.mid(prefix.size());
        files.insert(relativePath);
        if (CArchiveContent::IsDocument(relativePath) && entry.size <= kLargestPackageDocument)
            documents.insert(relativePath, index);
    }
    const quint64 total = input->Size();
    LinkTargets linkTargets;
    const bool finished = reader->ReadContents(
        [&](const ZipReaderEntry& entry) { return LinkTargetSink(entry, linkTargets); }, stop,
        [&](quint64 done) {
            if (progress)
                progress(done, total);
        });
    takeProblems();
    if (!finished)
        return false;
    CheckEntries(entries, linkTargets, report);
    content = std::make_unique<CArchiveContent>(report.packagePath, topFolder, std::move(input),
                                                std::move(reader));
    for (const QString& file : files)
        content->AddFile(file);
    for (auto it = documents.constBegin(); it != documents.constEnd(); ++it)
        content->AddDocument(it.key(), it.value());
    return true;
}
