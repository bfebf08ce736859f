// Refusing a run whose data set would not fit on the package folder's file system.
#include "app/FerroloDlg.h"

#include "platform/PathRules.h"
#include "platform/SystemServices.h"
#include "support/FileSystem.h"
#include "support/Messages.h"

bool CFerroloDlg::CheckDiskSpace()
{
    UpdateData(true);
    quint64 dataSetSize = 0;
    // The measure walks every file of the source: long on a large data set, so it reports and
    // can be stopped. Its size is also the total of the copy's progress.
    const WorkCallback measured = [this](quint64 files) {
        WorkProgress work;
        work.phase = WorkPhase::Measuring;
        work.done = files;
        work.inBytes = false;
        m_host.ReportWork(work);
        return !StopRequested();
    };
    m_nDataSetBytes = 0;
    if (!MeasureFolder(m_strSourceFolder, true, true, &dataSetSize, nullptr, nullptr, measured))
        return false;
    m_nDataSetBytes = dataSetSize;
    const QString disk = PackageDiskOf(m_strPackageFolder);
    if (disk.isEmpty())
        return false;
    quint64 availableBytes = 0;
    if (!QueryAvailableBytes(disk, availableBytes))
        return false;
    // No margin: the data set must be strictly smaller than what is free.
    if (static_cast<qint64>(dataSetSize) < static_cast<qint64>(availableBytes))
        return true;
    ShowError(LoadResourceString(IDS_NOT_ENOUGH_SPACE));
    return false;
}
