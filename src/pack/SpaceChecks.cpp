// Refusing a run whose data set would not fit on the package folder's file system.
#include "pack/SpaceChecks.h"

#include "pack/FerroloDlg.h"
#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

bool FitsInFreeSpace(quint64 dataSetBytes, quint64 availableBytes)
{
    return static_cast<qint64>(dataSetBytes) < static_cast<qint64>(availableBytes);
}

bool CFerroloDlg::CheckDiskSpace()
{
    UpdateData(true);
    quint64 dataSetSize = 0;
    // The measure walks every file of the source: long on a large data set, so it reports and
    // can be stopped. What it finds is also the total of the copy's progress.
    const ProgressReport measured = [this](quint64 files) {
        ReportWork({WorkPhase::Measuring, QString(), files, 0, false});
    };
    int fileCount = 0;
    if (!MeasureFolder(m_strSourceFolder, true, true, &dataSetSize, nullptr, &fileCount, m_stop,
                       measured))
        return false;
    const QString disk = PackageDiskOf(m_strPackageFolder);
    if (disk.isEmpty())
        return false;
    quint64 availableBytes = 0;
    if (!QueryAvailableBytes(disk, availableBytes))
        return false;
    if (FitsInFreeSpace(dataSetSize, availableBytes)) {
        m_nCopiedFileCount = static_cast<quint64>(fileCount);
        m_nCopiedByteCount = dataSetSize;
        return true;
    }
    ShowError(LoadResourceString(IDS_NOT_ENOUGH_SPACE));
    return false;
}
