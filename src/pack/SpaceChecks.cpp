// Refusing a run whose data set would not fit on the package folder's file system.
#include "pack/SpaceChecks.h"

#include "pack/EarlierContent.h"
#include "pack/FerroloDlg.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/FolderMeasure.h"
#include "support/Messages.h"

bool FitsInFreeSpace(quint64 dataSetBytes, quint64 availableBytes)
{
    return static_cast<qint64>(dataSetBytes) < static_cast<qint64>(availableBytes);
}

bool FitsBesideEarlierPackage(quint64 dataSetBytes, quint64 availableBytes)
{
    constexpr quint64 kLeastMargin = quint64(64) << 20;
    const quint64 margin = qMax(kLeastMargin, dataSetBytes / 20);
    return dataSetBytes <= availableBytes && FitsInFreeSpace(dataSetBytes + margin, availableBytes);
}

bool MeasureRunSource(const QString& sourceFolder, const QString& packageFolder, bool global,
                      CWalkRecord& record, SourceMeasure& measured, const CStopToken& stop,
                      const ProgressReport& progress,
                      const std::function<void(const SourceEntryDecision&)>& judged,
                      QStringList* lines)
{
    CSourceEntryJudge judge(sourceFolder, packageFolder, global);
    const std::function<EntryDecision(const TreeEntry&)> decide = [&](const TreeEntry& entry) {
        const SourceEntryDecision decision = judge.Decide(entry);
        if (judged)
            judged(decision);
        return EntryDecision{decision.Taken(), decision.Lines()};
    };
    // The log and the archive written from the record in the same order whatever the file
    // system's; the package folder, reached through a link, is never taken into itself.
    WalkOptions options;
    options.sortByName = true;
    options.destination = packageFolder;
    return MeasureAndRecord(sourceFolder, options, decide, record, measured, lines, stop,
                            progress);
}

ErrorRecord SourceRecordFailure(const QString& sourceFolder)
{
    return ErrorRecord{QStringLiteral("cannot list"), sourceFolder,
                       QStringLiteral("the list of the package's entries could not be written")};
}

bool CFerroloDlg::AvailableBytesOn(const QString& disk, quint64& availableBytes)
{
    return QueryAvailableBytes(disk, availableBytes);
}

bool CFerroloDlg::DeleteKeptEarlierContent()
{
    const ProgressReport emptying = [this](quint64 done) {
        ReportWork({WorkPhase::Emptying, m_strPackageFolder, done, 0, false});
    };
    if (DiscardEarlierContent(m_strPackageFolder, m_stop, emptying)) {
        m_earlierKeptBytes.reset();
        return true;
    }
    if (!StopRequested())
        return true;  // what could not be deleted stays beside, for the next run to finish
    // Stopped: what is left goes back where the user looks for it, in a folder still marked.
    m_earlierKeptBytes.reset();
    PutEarlierContentBack(m_strPackageFolder);
    MarkPackageFolder();
    TellEarlierPartlyDeleted(m_strPackageFolder);
    return false;
}

bool CFerroloDlg::CheckDiskSpace()
{
    UpdateData(true);
    // The measure walks every file of the source: long on a large data set, so it reports and
    // can be stopped. What it finds is also the total of the copy's progress, and the record
    // of it is what the copy takes.
    const ProgressReport measuring = [this](quint64 files) {
        ReportWork({WorkPhase::Measuring, QString(), files, 0, false});
    };
    m_sourceRecord = std::make_unique<CWalkRecord>();
    SourceMeasure measured;
    if (!MeasureRunSource(m_strSourceFolder, m_strPackageFolder, m_bGlobal, *m_sourceRecord,
                          measured, m_stop, measuring)) {
        m_sourceRecord.reset();
        if (measured.recordFailed)
            ShowError(WithReasonBelow(LoadResourceString(IDS_COPY_DATA_FAILED),
                                      SourceRecordFailure(m_strSourceFolder)));
        return false;
    }
    const quint64 dataSetSize = measured.bytes;
    const QString disk = PackageDiskOf(m_strPackageFolder);
    if (disk.isEmpty())
        return false;
    quint64 availableBytes = 0;
    if (!AvailableBytesOn(disk, availableBytes))
        return false;
    if (m_earlierKeptBytes && !FitsBesideEarlierPackage(dataSetSize, availableBytes)) {
        // No room for both. The earlier package goes first, as it did before it was kept,
        // unless the data set would not fit even then: it is kept and the run refused.
        if (!FitsInFreeSpace(dataSetSize, availableBytes + *m_earlierKeptBytes)) {
            m_nSpaceNeeded = dataSetSize;
            m_nSpaceFree = availableBytes + *m_earlierKeptBytes;
            ShowError(LoadResourceString(IDS_NOT_ENOUGH_SPACE));
            return false;
        }
        if (!DeleteKeptEarlierContent() || !AvailableBytesOn(disk, availableBytes))
            return false;
    }
    if (FitsInFreeSpace(dataSetSize, availableBytes)) {
        m_nCopiedFileCount = measured.files;
        m_nCopiedByteCount = dataSetSize;
        return true;
    }
    m_nSpaceNeeded = dataSetSize;
    m_nSpaceFree = availableBytes;
    ShowError(LoadResourceString(IDS_NOT_ENOUGH_SPACE));
    return false;
}
