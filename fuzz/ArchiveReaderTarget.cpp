// Arbitrary bytes read as an archive by the reader that checks received packages: whatever they
// hold, it ends (libFuzzer's time limit), touches no memory outside the input (AddressSanitizer),
// says why when it finds no directory, and an archive it finds nothing wrong with gave every
// entry's stated size of content.
#include "FuzzSupport.h"

#include "global/ZipReader.h"

#include <cstring>
#include <map>

namespace {

class MemoryInput : public IZipInput {
public:
    explicit MemoryInput(const QByteArray& bytes) : m_bytes(bytes) {}
    quint64 Size() const override { return quint64(m_bytes.size()); }
    bool ReadAt(quint64 offset, char* data, size_t length) override
    {
        // Asking beyond the end is the reader's way to learn that an offset is false.
        if (offset > Size() || length > Size() - offset)
            return false;
        std::memcpy(data, m_bytes.constData() + offset, length);
        return true;
    }

private:
    QByteArray m_bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryInput input(InputBytes(data, size));
    CZipReader reader(input);
    if (!reader.ReadDirectory()) {
        Require(!reader.Problems().empty(), "an archive without a directory gave no reason");
        return 0;
    }
    std::map<size_t, quint64> received;  // entry index -> content bytes
    size_t index = 0;
    std::map<const ZipReaderEntry*, size_t> indexOf;
    for (const ZipReaderEntry& entry : reader.Entries())
        indexOf[&entry] = index++;
    reader.ReadContents(
        [&](const ZipReaderEntry& entry) -> CZipReader::ContentSink {
            const size_t i = indexOf.at(&entry);
            return [&received, i](const char*, size_t length) { received[i] += length; };
        },
        CStopToken::Never(), ProgressReport());
    if (!reader.Problems().empty())
        return 0;
    for (size_t i = 0; i < reader.Entries().size(); ++i)
        Require(received[i] == reader.Entries()[i].size,
                "an entry found sound gave another length than its record states");
    return 0;
}
