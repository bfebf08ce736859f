#include "global/ZipEndRecords.h"

#include "global/ZipFormat.h"

namespace {

QString SeveralDisks()
{
    return QStringLiteral("the archive spans several disks");
}

// Reads the Zip64 end record and locator right before the end record `record` at
// `end.position` into `end`, when a locator is there or `required`.
bool ReadZip64End(IZipInput& input, const char* record, bool required, ZipDirectoryEnd& end,
                  QString& problem)
{
    char locator[kZip64LocatorSize];
    char zip64End[kZip64EndSize];
    // The locator lies right before the end record; an end record too near the start has
    // none.
    const quint64 locatorOffset = end.position - kZip64LocatorSize;
    const bool located = end.position >= kZip64LocatorSize
                         && input.ReadAt(locatorOffset, locator, sizeof locator)
                         && Le32(locator) == kZip64LocatorSignature;
    if (!located) {
        if (required)
            problem = QStringLiteral("the Zip64 end locator is missing");
        return !required;
    }
    if (Le32(locator + 4) != 0 || Le32(locator + 16) != 1) {
        problem = SeveralDisks();
        return false;
    }
    // Readers differ in whether they take the record where the locator says or right before
    // it: both places must be one, and the record of the plain size.
    const quint64 recordOffset = Le64(locator + 8);
    if (locatorOffset < kZip64EndSize || recordOffset != locatorOffset - kZip64EndSize
        || !input.ReadAt(recordOffset, zip64End, sizeof zip64End)
        || Le32(zip64End) != kZip64EndSignature || Le64(zip64End + 4) != kZip64EndSize - 12) {
        problem = QStringLiteral("the Zip64 end record is missing or misplaced");
        return false;
    }
    if (Le32(zip64End + 16) != 0 || Le32(zip64End + 20) != 0) {
        problem = SeveralDisks();
        return false;
    }
    const quint64 entryCount = Le64(zip64End + 32);
    if (Le64(zip64End + 24) != entryCount) {
        problem = QStringLiteral("the Zip64 end record counts %1 entries on this disk but %2 in "
                                 "all")
                      .arg(Le64(zip64End + 24))
                      .arg(entryCount);
        return false;
    }
    const quint64 directorySize = Le64(zip64End + 40);
    const quint64 directoryOffset = Le64(zip64End + 48);
    // A value the end record holds itself, not marked for Zip64, is the same in both.
    const auto agrees = [](quint64 plain, quint64 mark, quint64 wide) {
        return plain == mark || plain == wide;
    };
    if (!agrees(Le16(record + 10), kMax16, entryCount)
        || !agrees(Le32(record + 12), kMax32, directorySize)
        || !agrees(Le32(record + 16), kMax32, directoryOffset)) {
        problem = QStringLiteral("the Zip64 end record differs from the end record");
        return false;
    }
    end.position = recordOffset;
    end.entryCount = entryCount;
    end.directorySize = directorySize;
    end.directoryOffset = directoryOffset;
    return true;
}

} // namespace

bool ReadZipDirectoryEnd(IZipInput& input, const char* record, quint64 position,
                         ZipDirectoryEnd& end, QString& problem)
{
    end.position = position;
    if (Le16(record + 4) != 0 || Le16(record + 6) != 0) {
        problem = SeveralDisks();
        return false;
    }
    end.entryCount = Le16(record + 10);
    end.directorySize = Le32(record + 12);
    end.directoryOffset = Le32(record + 16);
    if (Le16(record + 8) != end.entryCount) {
        problem = QStringLiteral("the end record counts %1 entries on this disk but %2 in all")
                      .arg(Le16(record + 8))
                      .arg(end.entryCount);
        return false;
    }
    const bool zip64 = end.entryCount == kMax16 || end.directorySize == kMax32
                       || end.directoryOffset == kMax32;
    return ReadZip64End(input, record, zip64, end, problem);
}
