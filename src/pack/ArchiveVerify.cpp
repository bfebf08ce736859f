// The byte checks of an archive: its structure and every entry's content (global/ZipReader),
// and the entry names that a recipient's computer would unpack.
#include "pack/VerifySteps.h"

#include "global/ZipReader.h"
#include "support/WindowsNames.h"

#include <QDir>

namespace {

// Documents the meaning checks read are small; anything larger is no document of a package.
constexpr quint64 kLargestDocument = 64 << 20;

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

// The names, checked one by one and for repeats; the top folder that every sound name lies
// under ("" when they do not share one).
QString CheckNames(const std::vector<ZipReaderEntry>& entries, VerifyReport& report)
{
    QSet<QByteArray> seen;
    QSet<QByteArray> tops;
    for (const ZipReaderEntry& entry : entries) {
        const QString path = QString::fromUtf8(entry.name);
        const QString fault = NameFault(entry.name);
        if (!fault.isEmpty())
            report.AddError(path, fault);
        // Independent of the name fault, so one entry can add two errors. The first holder of a
        // name passes: three equal names give two errors.
        if (seen.contains(entry.name))
            report.AddError(path, QStringLiteral("two entries have this name"));
        seen.insert(entry.name);
        // Faulty names are left out, so that one bad name among sound ones does not also bring the
        // one-folder error below.
        if (fault.isEmpty())
            tops.insert(entry.name.left(entry.name.indexOf('/')));
    }
    // No top folder is refused just as two are: that is the case of an archive without entries, or
    // with faulty names only.
    if (tops.size() != 1) {
        report.AddError(QString(), QStringLiteral("the entries do not lie in one package folder"));
        return QString();
    }
    return QString::fromUtf8(*tops.begin());
}

} // namespace

CArchiveContent::CArchiveContent(const QString& archivePath, const QString& topFolder)
    : m_archivePath(archivePath), m_topFolder(topFolder)
{
}

QString CArchiveContent::Root() const
{
    return QDir::toNativeSeparators(m_archivePath + QLatin1Char('/') + m_topFolder);
}

// A site is a folder directly under the top folder that holds both files: "A/CubeMapMeta.xml"
// counts only when "A/Vantora.xml" is listed too, and "A/B/CubeMapMeta.xml" has three parts and is
// passed over.
QStringList CArchiveContent::SiteFolders() const
{
    QStringList sites;
    for (const QString& file : m_files) {
        const QStringList parts = file.split(QLatin1Char('/'));
        if (parts.size() == 2 && parts.at(1) == QLatin1String("CubeMapMeta.xml")
            && m_files.contains(parts.at(0) + QStringLiteral("/Vantora.xml")))
            sites.append(parts.at(0));
    }
    SortAsWindowsLists(sites);
    return sites;
}

bool CArchiveContent::HasFile(const QString& relativePath) const
{
    return m_files.contains(relativePath);
}

// False, with `bytes` untouched, also for a file that HasFile knows but whose content was not
// gathered.
bool CArchiveContent::ReadDocument(const QString& relativePath, QByteArray& bytes) const
{
    const auto found = m_documents.constFind(relativePath);
    if (found == m_documents.constEnd())
        return false;
    bytes = found.value();
    return true;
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

void CArchiveContent::AddDocument(const QString& relativePath, const QByteArray& bytes)
{
    m_documents.insert(relativePath, bytes);
}

// The result tells whether the check ran to its end, not whether the archive is sound: errors go
// into `report`, and the early returns give true. `content` is set only once a single top folder
// is known, so a caller must test it before use.
bool CheckArchiveBytes(VerifyReport& report, std::unique_ptr<CArchiveContent>& content,
                       const CStopToken& stop, const VerifyProgress& progress)
{
    CZipFileInput input(report.packagePath);
    if (!input.IsOpen()) {
        report.AddError(QString(), QStringLiteral("cannot open the archive: ") + input.ErrorText());
        report.outcome = VerifyOutcome::Unreadable;
        return true;
    }
    CZipReader reader(input);
    // Counts the problems already copied, so that each call of takeProblems adds only the new
    // ones: with 2 after the directory and 5 after the contents, the second call adds indexes 2 to
    // 4.
    size_t problemsTaken = 0;
    const auto takeProblems = [&] {
        for (; problemsTaken < reader.Problems().size(); ++problemsTaken) {
            const ZipProblem& problem = reader.Problems()[problemsTaken];
            report.AddError(QString::fromUtf8(problem.entryName), problem.text);
        }
    };
    const bool listed = reader.ReadDirectory();
    takeProblems();
    const QString topFolder = listed ? CheckNames(reader.Entries(), report) : QString();
    if (topFolder.isEmpty())
        return true;
    content = std::make_unique<CArchiveContent>(report.packagePath, topFolder);

    // Each document is gathered while its entry streams by; every other entry is only checked.
    const QString prefix = topFolder + QLatin1Char('/');
    // Shared by the lambdas below: the path and bytes of the document being gathered. An empty
    // path means that the current entry is not gathered.
    QString document;
    QByteArray documentBytes;
    const auto keepDocument = [&] {
        if (!document.isEmpty())
            content->AddDocument(document, documentBytes);
        document.clear();
        documentBytes.clear();
    };
    const auto sinkFor = [&](const ZipReaderEntry& entry) -> CZipReader::ContentSink {
        keepDocument();  // the one before this entry is whole now
        const QString name = QString::fromUtf8(entry.name);
        if (entry.IsFolder() || !name.startsWith(prefix))
            return CZipReader::ContentSink();
        const QString relativePath = name.mid(prefix.size());
        // Listed before the document test, so that HasFile and SiteFolders also see files whose
        // bytes are not kept.
        content->AddFile(relativePath);
        // A document of exactly 64 MiB is still gathered. The limit also keeps the length within
        // the int that the append below takes.
        if (!CArchiveContent::IsDocument(relativePath) || entry.size > kLargestDocument)
            return CZipReader::ContentSink();
        document = relativePath;
        // The sink outlives this call of sinkFor, so it may refer only to variables of
        // CheckArchiveBytes, as documentBytes is.
        return [&](const char* data, size_t length) { documentBytes.append(data, int(length)); };
    };
    const quint64 total = input.Size();
    const bool finished = reader.ReadContents(sinkFor, stop, [&](quint64 done) {
        if (progress)
            progress(done, total);
    });
    // No entry follows the last one to trigger keepDocument, so a document in that place is stored
    // here.
    keepDocument();
    takeProblems();
    return finished;
}
