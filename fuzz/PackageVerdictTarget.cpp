// Arbitrary bytes received as a package archive, and the folder that unpacking it makes when
// it is found sound: --verify always gives a verdict, the one its problems call for; an archive
// found sound holds only plain files and folders, under one package folder, with names that
// unpack alike everywhere and contents that read whole; and the folder it unpacks into gets a
// verdict too.
#include "FuzzSupport.h"

#include "global/ZipReader.h"
#include "pack/PackageVerify.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

namespace {

constexpr quint32 kKindMask = 0170000;
constexpr quint32 kRegularFile = 0100000;
constexpr quint32 kFolder = 0040000;

void RequireVerdict(const VerifyReport& report)
{
    Require(report.outcome == VerifyOutcome::Sound || report.outcome == VerifyOutcome::Problems,
            "a package that is there gave no verdict");
    Require((report.outcome == VerifyOutcome::Sound) == (report.ErrorCount() == 0),
            "the verdict does not follow from the problems");
}

// Checked here on their own, not by the rules of the verdict: a name that unpacks inside one
// folder, as a plain file or folder.
void RequirePlainEntry(const ZipReaderEntry& entry, QByteArray& top)
{
    const QByteArray path = entry.IsFolder() ? entry.name.chopped(1) : entry.name;
    Require(!path.isEmpty() && !path.startsWith('/') && !path.contains('\\'),
            "a sound archive holds a name that is empty, absolute or holds a backslash");
    for (const QByteArray& part : path.split('/'))
        Require(!part.isEmpty() && part != "." && part != "..",
                "a sound archive holds a name that leaves its folder");
    const QByteArray first = path.split('/').first();
    Require(top.isNull() || top == first, "a sound archive has more than one top folder");
    top = first;
    const quint32 kind = entry.Mode() & kKindMask;
    Require(kind == 0 || kind == (entry.IsFolder() ? kFolder : kRegularFile),
            "a sound archive holds an entry that unpacks as another kind of file");
    Require((entry.Mode() & 07000) == 0, "a sound archive holds a set-ID or sticky mode");
}

// Unpacks the sound archive at `archive` into `folder`; the package folder it makes.
QString Unpack(const QString& archive, const QString& folder)
{
    CZipFileInput input{NativePath(archive)};
    CZipReader reader(input);
    Require(reader.ReadDirectory(), "a sound archive has no directory");
    QByteArray top;
    QSet<QByteArray> files;  // as a file system that ignores letter case holds them
    for (const ZipReaderEntry& entry : reader.Entries()) {
        RequirePlainEntry(entry, top);
        if (entry.IsFolder())
            continue;
        Require(!files.contains(entry.name.toLower()), "a sound archive holds one file twice");
        files.insert(entry.name.toLower());
    }
    std::unique_ptr<QFile> file;
    const bool read = reader.ReadContents(
        [&](const ZipReaderEntry& entry) -> CZipReader::ContentSink {
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(entry.name);
            if (entry.IsFolder()) {
                QDir().mkpath(path);
                return CZipReader::ContentSink();
            }
            QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
            file = std::make_unique<QFile>(path);
            Require(file->open(QIODevice::WriteOnly), "an unpacked file cannot be written");
            return [&file](const char* data, size_t length) { file->write(data, qint64(length)); };
        },
        CStopToken::Never(), ProgressReport());
    file.reset();
    Require(read && reader.Problems().empty(), "a sound archive does not read whole again");
    return folder + QLatin1Char('/') + QFile::decodeName(top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = FreshFolder(QStringLiteral("verdict"));
    const QString archive = folder + QStringLiteral("/package.zpk");
    WriteBytes(archive, InputBytes(data, size));
    const VerifyReport report = VerifyPackage(archive, CStopToken::Never());
    RequireVerdict(report);
    if (report.outcome != VerifyOutcome::Sound)
        return 0;
    RequireVerdict(VerifyPackage(Unpack(archive, folder + QStringLiteral("/unpacked")),
                                 CStopToken::Never()));
    return 0;
}
