// Entries made from the input (names as raw bytes, sizes, times, modes, stored or deflated) are
// written by the archive writer and read back by the reader that checks received packages: an
// archive the writer finished must read back with no problem, the same names in the same order,
// and the same content.
#include "FuzzSupport.h"

#include "global/ZipReader.h"
#include "global/ZipWriter.h"

#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace {

struct PlannedEntry {
    ZipEntryInfo info;
    QByteArray content;
    bool folder = false;
    bool deflate = false;
};

// Takes `length` bytes from the front of `input`; fewer when it runs out.
QByteArray Take(QByteArray& input, int length)
{
    const QByteArray taken = input.left(length);
    input.remove(0, taken.size());
    return taken;
}

// One byte from the front of `input`; 0 when it is empty.
quint8 TakeByte(QByteArray& input)
{
    const QByteArray taken = Take(input, 1);
    return taken.isEmpty() ? 0 : quint8(taken.at(0));
}

// Per entry: one byte of name length, the name, one byte of kind (bit 0 folder, bit 1 deflate,
// bit 2 executable), two bytes of content length (content repeated from a seed byte, so that
// deflate has both runs and noise), four bytes of time.
std::vector<PlannedEntry> PlanEntries(QByteArray input)
{
    std::vector<PlannedEntry> entries;
    while (input.size() >= 8 && entries.size() < 16) {
        PlannedEntry entry;
        entry.info.name = Take(input, TakeByte(input));
        const quint8 kind = TakeByte(input);
        const QByteArray length = Take(input, 2).leftJustified(2, '\0');
        const QByteArray time = Take(input, 4).leftJustified(4, '\0');
        entry.folder = kind & 1;
        entry.deflate = kind & 2;
        entry.info.mode = (kind & 4) ? 0100755 : 0100644;
        entry.info.modified = qFromLittleEndian<quint32>(time.constData());
        if (!entry.folder) {
            const int size = qFromLittleEndian<quint16>(length.constData()) % 4096;
            for (int i = 0; i < size; ++i)
                entry.content.append(char(kind ^ (i % 7 == 0 ? i : 0)));
            entry.info.size = quint64(size);
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<PlannedEntry> planned = PlanEntries(InputBytes(data, size));
    const QString folder = FreshFolder(QStringLiteral("zip"));
    const QString path = folder + QStringLiteral("/archive.zpk");

    CZipWriter writer;
    Require(writer.Open(path), "the archive cannot be created");
    for (const PlannedEntry& entry : planned) {
        const bool added = entry.folder
            ? writer.AddFolder(entry.info)
            : writer.AddFile(entry.info, entry.content,
                             entry.deflate ? ZipCompression::DeflateWhenSmaller : ZipCompression::Store);
        if (!added)
            return 0;  // a name the writer refuses ends the archive: nothing to read back
    }
    if (!writer.Finish())
        return 0;

    CZipFileInput input(path);
    Require(input.IsOpen(), "the finished archive cannot be opened");
    CZipReader reader(input);
    Require(reader.ReadDirectory(), "the finished archive has no readable directory");
    Require(reader.Entries().size() == planned.size(), "the archive lost or gained entries");
    std::vector<QByteArray> contents(planned.size());
    size_t next = 0;
    reader.ReadContents(
        [&](const ZipReaderEntry&) -> CZipReader::ContentSink {
            QByteArray* content = &contents.at(next++);
            return [content](const char* bytes, size_t length) {
                content->append(bytes, int(length));
            };
        },
        CStopToken::Never(), ProgressReport());
    Require(reader.Problems().empty(), "the reader found a problem in what the writer finished");
    for (size_t i = 0; i < planned.size(); ++i) {
        const ZipReaderEntry& entry = reader.Entries()[i];
        QByteArray name = planned[i].info.name;
        if (planned[i].folder && !name.endsWith('/'))
            name += '/';
        Require(entry.name == name, "an entry's name changed");
        Require(entry.size == quint64(planned[i].content.size()), "an entry's size changed");
        Require(contents[i] == planned[i].content, "an entry's content changed");
        Require(entry.crc == quint32(crc32(0, reinterpret_cast<const Bytef*>(contents[i].constData()),
                                            uInt(contents[i].size()))),
                "an entry's CRC-32 is not that of its content");
    }
    return 0;
}
