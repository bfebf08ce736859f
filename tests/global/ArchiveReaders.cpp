/*
 * Reads zip archives through two separate readers and turns what each sees into plain structs that
 * a test can compare. ReadWithQuaZip walks the entries inside this process, while ReadWithPython
 * has python3 run the embedded script through RunTool and parses the JSON it prints. RunTool waits
 * without a time limit for the program to end. Failures come back as empty or default results,
 * such as exit code -1.
 */
#include "ArchiveReaders.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Lists the archive named by argv[1] as JSON; names as the hex of their stored bytes. With
// argv[2] "content" every entry is read (its CRC checked) and its digest listed.
const char* const kPythonLister = R"PY(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    with_content = sys.argv[2] == 'content'
    bad = archive.testzip() if with_content else None
    entries = []
    for info in archive.infolist():
        utf8 = bool(info.flag_bits & 0x800)
        digest = hashlib.sha256()
        if with_content:
            with archive.open(info) as member:
                for block in iter(lambda: member.read(1 << 20), b''):
                    digest.update(block)
        entries.append({
            'name': info.orig_filename.encode('utf-8' if utf8 else 'cp437').hex(),
            'method': info.compress_type, 'utf8': utf8, 'mode': info.external_attr >> 16,
            'time': '%04d-%02d-%02d %02d:%02d:%02d' % info.date_time,
            'size': info.file_size, 'sha256': digest.hexdigest()})
    print(json.dumps({'readable': bad is None, 'entries': entries}))
)PY";

} // namespace

QMap<QString, QuaZipEntry> ReadWithQuaZip(const QString& path)
{
    QMap<QString, QuaZipEntry> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        QuaZipEntry entry;
        entry.method = info.method;
        // Bit 11 of a zip entry's flags marks a name stored as UTF-8.
        entry.utf8Flag = (info.flags & 0x0800) != 0;
        // An entry that cannot be opened is still listed, with empty content.
        if (file.open(QIODevice::ReadOnly)) {
            entry.content = file.readAll();
            file.close();
        }
        // The map holds one entry per name, so of two with the same name the later one stays.
        entries.insert(info.name, entry);
    }
    return entries;
}

PythonListing ReadWithPython(const QString& path, bool withContent)
{
    PythonListing listing;
    const ToolRun run = RunTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QString::fromLatin1(kPythonLister), path,
                                 withContent ? QStringLiteral("content") : QStringLiteral("list")});
    // An exception in the script, as for a file that is no zip, gives a nonzero exit code and so
    // an unreadable, empty listing.
    if (run.exitCode != 0)
        return listing;
    const QJsonObject root = QJsonDocument::fromJson(run.output).object();
    // Without content the script skips the CRC test, so true then means only that the listing
    // worked.
    listing.readable = root.value(QStringLiteral("readable")).toBool();
    for (const QJsonValue& value : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject object = value.toObject();
        PythonEntry entry;
        // Names travel as hex because JSON text cannot carry arbitrary bytes: "612e78" becomes
        // "a.x".
        entry.name = QByteArray::fromHex(object.value(QStringLiteral("name")).toString().toLatin1());
        entry.method = object.value(QStringLiteral("method")).toInt();
        entry.utf8Flag = object.value(QStringLiteral("utf8")).toBool();
        entry.mode = static_cast<quint32>(object.value(QStringLiteral("mode")).toDouble());
        entry.localTime = object.value(QStringLiteral("time")).toString();
        // Taken as a double because toInt would give 0 for a size beyond the int range; whole
        // numbers stay exact up to 2^53.
        entry.size = static_cast<quint64>(object.value(QStringLiteral("size")).toDouble());
        // Without content this is the digest of no bytes, not an empty text.
        entry.sha256 = object.value(QStringLiteral("sha256")).toString().toLatin1();
        listing.entries.push_back(entry);
    }
    return listing;
}

ToolRun RunTool(const QString& program, const QStringList& arguments, const QString& inputPath)
{
    ToolRun run;
    QProcess process;
    // Keeps error text out of the output, which ReadWithPython parses as JSON.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!inputPath.isEmpty())
        process.setStandardInputFile(inputPath);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return run;
    // Closing the write end lets a program that reads standard input see its end instead of
    // waiting forever.
    if (inputPath.isEmpty())
        process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    run.output = process.readAllStandardOutput();
    // A crashed program has no valid exit code, so it gets -1, like one that never started.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}
