// CFerroloDlg: the run context of a packing run. It holds the two folders, the run's lists,
// counters and pack log, and every step of the two prepare commands is one of its operations,
// defined in the folder of its subsystem. It owns no widgets: the dialog host answers for the
// fields, the message boxes, the progress bar and the folder picker.
#pragma once

#include "markup/MarkupSteps.h"
#include "platform/DialogHost.h"
#include "platform/FolderLock.h"
#include "support/ErrorRecord.h"
#include "support/PackLog.h"
#include "support/StopToken.h"
#include "support/WalkRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CContentDigests;
class CCopiedFiles;
class CGlobalPackage;

// How the last prepare command ended, for callers that report an exit status.
enum class RunOutcome {
    NotRun,     // no command has run yet
    Refused,    // the command ended before the run (site map test, input checks, no site found)
    Stopped,    // a step stopped the run, or its new package was not whole (see
                // KeepNewPackage); the package folder was deleted, or the earlier package
                // kept aside put back
    Cancelled,  // the user stopped the run; the unfinished package was deleted, no pack log
    Completed,  // the run reached the pack log (errors may have been logged)
};

// The Global package folder that the data exchange forms from the package location:
// <location>/Package<tail of the source folder>.
QString GlobalPackageFolderOf(const QString& location, const QString& sourceFolder);

// The bytes of the PackLog.txt that `log` makes: its lines, then the summary line.
QByteArray PackLogFileBytes(const CPackLog& log);

// True when `folder` holds the marker of an ordinary package that a run began and never
// finished (a PackLog.txt of the marker's exact text).
bool HoldsUnfinishedPackageMarker(const QString& folder);
// Reads the file `name` at the top of a package folder; false when there is no regular file
// of that name or it cannot be read.
using PackageFileReader = std::function<bool(const QString& name, QByteArray& bytes)>;
// HoldsUnfinishedPackageMarker of a package read through `read` (a package someone sent): the
// name of the file that holds the marker, or empty when there is none.
QString UnfinishedPackageMarkerFile(const PackageFileReader& read);

// Deletes the marker from `folder` (a PackLog.txt of the marker's exact text, nothing else),
// so that an entry of that name that the source holds takes its place.
void RemoveUnfinishedPackageMarker(const QString& folder);

class CFerroloDlg {
public:
    explicit CFerroloDlg(IDialogHost& host);
    virtual ~CFerroloDlg();

    // Data exchange (pack/FerroloDlg.cpp). Towards the fields (`saveAndValidate` true) the
    // host's field texts become the folders; towards the controls the folders are shown. In
    // Global mode the package folder then becomes <location>/Package<tail of source>.
    bool UpdateData(bool saveAndValidate = true);
    void DoDataExchange(bool saveAndValidate);

    // Start of the dialog (pack/RememberedFolders.cpp): clears Global mode, restores the
    // remembered folders, hides the bar.
    void OnInitDialog();

    // The two commands (pack/PrepareCommands.cpp).
    void OnPrepare();
    void OnPrepareGlobal();
    bool RunPacking();

    // Input checks and package folder preparation (pack/InputChecks.cpp). On success the run
    // holds the lock of its package folder (Global mode: of its package location) until
    // OnPrepare ends, and `m_strPreparedFolder` names the folder made or emptied.
    bool CheckInputs();
    // Deletes the package folder that the input checks prepared: in ordinary mode the whole
    // folder, or, when the earlier package's content is kept aside, only what the run put into
    // it, and the earlier content goes back; when a stopped emptying left part of the earlier
    // package, that part and the folder stay. In Global mode <location>/Package/<name>, and <location>/Package when that is
    // empty then. Nothing else of the package location is touched. A folder that stays is
    // told in a message of its own (string 139, then the folder and the number of its entries
    // left) and kept in `m_leftBehind`.
    void DeletePreparedFolder();

    // Browsing and remembered folders (pack/RememberedFolders.cpp).
    void OnBrowseSource();
    void OnBrowsePackage();
    void LoadSettings();
    // Stores the two folders (and the checksum choice) for the next start, and puts each at the
    // head of its field's list of recent folders.
    void SaveSettings();
    // The folders of the last runs that reached the pack log, newest first, at most ten each:
    // what the fields offer to choose from.
    QStringList RecentSourceFolders() const;
    QStringList RecentPackageFolders() const;

    // Packing steps (pack/).
    int FindVantoraSites();
    // Refuses a data set that does not fit. With the earlier package kept aside, it stays there
    // while the file system has room for both (the data set and a margin); otherwise it is
    // deleted first, as the user agreed, and a stop during that delete tells what is left.
    bool CheckDiskSpace();
    bool CreatePackageFolderData();
    // The walk of the source that the space check makes, for a copy without one: records what
    // the run takes of `sourceFolder` into m_sourceRecord. False only when the record cannot be
    // written.
    bool RecordSource(const QString& sourceFolder, const QString& destinationFolder,
                      ErrorRecord* failure);
    // Copies the source data into the package folder from what the space check's walk
    // recorded; on false, `failure` (when given) says which file failed and why, unless the
    // user stopped the copy.
    bool CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                      bool showProgress, ErrorRecord* failure = nullptr);
    // Writes the pack log (and an ordinary package's checksum list) and shows the closing
    // message: WritePackLogFile, then ShowPackLogClosingMessage when the log could be written.
    void WritePackLog();
    // Writes SHA256SUMS when asked, then PackLog.txt when anything was logged, or removes the
    // marker of an unfinished package when nothing was; false, with "Failed to generate log
    // file!" shown, when the log could not be written.
    bool WritePackLogFile();
    // The closing message of a run whose pack log WritePackLogFile wrote (or did not need).
    void ShowPackLogClosingMessage();
    // Marks a freshly made or emptied ordinary package folder as this program's own with a
    // first PackLog.txt, before anything is copied into it; WritePackLog replaces it, or
    // removes it when the run logs nothing. So the folder of a run that was killed is
    // recognised as an earlier package. A source that holds an entry named PackLog.txt of its
    // own has it copied as any other: the copy takes the marker away as it reaches that entry.
    // False when the marker could not be written.
    bool MarkPackageFolder();
    // Called once the new ordinary package is copied, its documents rewritten, flushed, and its
    // checksum list and pack log written. The new package is whole unless one of these left
    // it damaged (`m_packageNotWhole`): a write into it that its file system could not take
    // (full, an I/O error; see IsStorageFailure), the flush, the checksum list or the pack log.
    // A file of the user's that cannot be found or read, or a write that fails for a reason of
    // that one file, is only its error line: the run is done with errors, as ever.
    // Whole: the folder is recorded as made from the source, then the earlier content kept
    // aside is deleted. A stop ends that delete at once; the new package stays complete and
    // what is left of the earlier one stays beside the folder (Discarded stage), which the
    // next run into the folder deletes; a message says so (`m_bEarlierDeleteLeft`). Then the
    // files the copy put into the package that are still as it left them are recorded, for
    // the next re-pack to keep (see support/CopiedFiles.h). True.
    // Not whole with earlier content kept aside: false, and nothing is changed, so that the
    // run ends as stopped and its clean-up puts the earlier content back. Not whole without
    // any: true, the package stays with its error lines.
    bool KeepNewPackage();
    // Reads the record of the earlier package's copy into m_earlierCopies, before its content
    // is set aside.
    void ReadEarlierCopies();
    // The delete of the earlier content kept aside, for KeepNewPackage.
    void DiscardKeptEarlierPackage();
    // Records the files of the complete package as the copy left them, for KeepNewPackage.
    void RecordPackageCopies();
    // The run ended because its new package was not whole and the earlier content went back:
    // tells why and whether the earlier package is back. Nothing otherwise.
    void TellPackageNotWhole();
    // Keeps `failure` as the reason why the new package is not whole, when it is the first.
    void NotePackageNotWhole(const ErrorRecord& failure);
    // Forces the new ordinary package onto the disk before it is reported made; a flush that
    // fails is an error line with its reason (false), and leaves the package not whole.
    bool FlushPackageFolder();
    // The checksum list of an ordinary package (pack/PackageChecksums.cpp). HashPackageFiles
    // takes the digest of every file of the complete package but the pack log, from the copy
    // where the file is still as copied, else by reading it; false when the user stopped, or
    // when a file cannot be read (an error line: then no list is written). WriteChecksumList,
    // called just before the pack log is written, writes SHA256SUMS with those digests and
    // the one of the log about to be written; a failure is an error line of that log (false).
    bool HashPackageFiles();
    bool WriteChecksumList();

    // The markup and Global steps (pack/RunSteps.cpp), each handing the run's state to the
    // step of its subsystem (markup/, global/).
    bool AnalyzeVantoras();
    bool PrepareSiteMarkup(const QString& siteFolder, QString& newSiteGuid);
    bool RewriteMarkupLinks(const QString& markupPath, const QString& newSiteGuid);
    bool CopyLinkedFile(const QString& linkPath, QString& storedName);
    bool SetLoadMarksFlag(const QString& pagePath, bool loadMarks);
    bool RewriteGeoTagLinks();
    bool WriteSitesInfo();
    // Runs the input checks, then makes sure the source folder holds its SWLocation.xml;
    // `m_bScanWorldInputsChecked` tells whether the input checks passed.
    bool UpdateScanWorldLocations();
    bool WriteScanWorldLocations();
    bool KeepScanWorldLocationsInPackage();
    bool CreatePackageArchive();

    // The run context.
    QString m_strSourceFolder;
    QString m_strPackageFolder;
    // Global mode: the package location the user chose, which holds the Global package folder
    // <location>/Package/<name> (m_strPackageFolder), the archive folder and the pack log.
    QString m_strPackageLocation;
    int m_nSiteCount = 0;
    QString m_strSharedDataName;
    QString m_strSharedDataFolder;
    // The pack log: the problems the run met, written to PackLog.txt at its end.
    CPackLog m_log;
    QStringList m_arrSiteFolders;
    CLinkedFileRecord m_arrFilePairs;
    bool m_bGlobal = false;
    CProgressCtrl m_progress;
    RunOutcome m_runOutcome = RunOutcome::NotRun;
    // What the last completed run made: the package folder, or in Global mode the archive file
    // (empty when the archive could not be written).
    QString m_strResultPath;
    // The pack log the last run wrote; empty when it wrote none.
    QString m_strPackLogPath;
    // The package folder that the last run's clean-up could not delete completely: the folder
    // and how many of its entries are left; unset when nothing was left behind.
    ErrorRecord m_leftBehind;
    // The files and bytes that the copy of the source data takes: the data set as the space
    // check measured it, then what the copy took (in Global mode copied or listed for the
    // archive), less what the archive could not read after all.
    quint64 m_nCopiedFileCount = 0;
    quint64 m_nCopiedByteCount = 0;
    // Of those, the files and bytes the copy took from the earlier package unchanged, as hard
    // links, instead of copying them again.
    quint64 m_nKeptFileCount = 0;
    quint64 m_nKeptByteCount = 0;
    // Ordinary mode: whether the copy takes every file anew, none from the earlier package.
    bool m_bFullCopy = false;
    // The figures of a space check that refused the run: the data set, and the bytes free for
    // it on the package folder's file system (the earlier package kept aside counted in).
    quint64 m_nSpaceNeeded = 0;
    quint64 m_nSpaceFree = 0;
    // Whether a run that reached the pack log stores the two folders for the next start. The
    // window remembers them; the command-line program only when asked to.
    bool m_bRememberFolders = true;
    // Whether an ordinary run writes a checksum list (SHA256SUMS) into its package.
    bool m_bWriteChecksums = false;
    // An ordinary run with a checksum list: the digests its copy of the source data recorded,
    // then the digests of the complete package (by relative path), until the list is written.
    std::unique_ptr<CContentDigests> m_copyDigests;
    std::optional<std::vector<std::pair<QByteArray, QByteArray>>> m_packageDigests;
    // Ordinary mode: the files the copy put into the package and in which state, from the copy
    // until the package is complete and this is recorded for the next re-pack.
    std::unique_ptr<CCopiedFiles> m_copiedFiles;
    // Ordinary mode, a re-pack: the record of the copy that made the earlier package, read
    // before its content was set aside, until the copy has kept what it proves unchanged;
    // unset without one, or with m_bFullCopy.
    std::unique_ptr<CCopiedFiles> m_earlierCopies;
    // Set by UpdateScanWorldLocations: whether its input checks passed. The Global command
    // clears it before the call and ends there when it is still false afterwards.
    bool m_bScanWorldInputsChecked = false;
    // The package folder that the last input checks made or emptied; empty before.
    QString m_strPreparedFolder;
    // One run at a time per package folder (Global mode: per package location).
    CFolderLock m_runLock;
    // The SWLocation.xml that UpdateScanWorldLocations could not write into the source folder;
    // empty when it wrote it or had nothing to write.
    QByteArray m_unsavedScanWorldLocations;
    // Global mode: the package being made, from the data copy on. The data copy writes into
    // its folder only what the steps look for there and lists the rest, which the archive
    // step reads from the source.
    std::unique_ptr<CGlobalPackage> m_globalPackage;
    // What the space check's walk of the source decided the run takes, which the data copy
    // then works from; from the space check to the copy.
    std::unique_ptr<CWalkRecord> m_sourceRecord;
    // Asked by every long loop of every step; says stop once the user asked the run to stop.
    CStopToken m_stop;
    // Ordinary mode: the bytes of the earlier package whose content the input checks kept aside
    // beside the package folder, until the new package is complete; unset when none is kept.
    std::optional<quint64> m_earlierKeptBytes;
    // Ordinary mode: a stopped emptying left part of the earlier package in the package folder,
    // which the clean-up of the run keeps.
    bool m_bEarlierPartlyDeleted = false;
    // Ordinary mode: why the new package is not whole (see KeepNewPackage); unset while it is.
    ErrorRecord m_packageNotWhole;
    // Ordinary mode: the clean-up of a run that kept no new package put the earlier one back.
    bool m_bEarlierPutBack = false;
    // Ordinary mode: the new package complete, a stop ended the delete of the earlier content;
    // the next run into the package folder finishes it.
    bool m_bEarlierDeleteLeft = false;
    // Global mode: the existing archive that the user agreed to replace in this command, so
    // that the second pass of the input checks does not ask again; empty before.
    QString m_strArchiveToReplace;

    // True once the user asked the run to stop.
    bool StopRequested() const;
    // Reports how far a long phase has come to the host.
    void ReportWork(const WorkProgress& work);

protected:
    IDialogHost& m_host;

    // Bytes available to the user on the file system of `disk`; false when the query fails.
    virtual bool AvailableBytesOn(const QString& disk, quint64& availableBytes);

    // What the markup steps share of this run.
    MarkupRun MarkupState();

    // A message box owned by the dialog.
    MessageAnswer MessageBox(const QString& text, const QString& caption, MessageIcon icon,
                             MessageButtons buttons = MessageButtons::Ok);
    // A refusal: the text with the caption "Error" and the error icon.
    void ShowError(const QString& text);
    // The closing message of a run, offering the folder the run made and its pack log.
    void ShowClosingMessage(const QString& text, const QString& caption, MessageIcon icon);

    // While a run works, its Ok messages (refusals of a step, the closing message) wait, so
    // that the user reads them only once nothing is left to do: the unfinished package
    // deleted, the Global staging folder removed. Questions are never held.
    void HoldMessages();
    // Ends holding and shows the held messages in the order they came.
    void ShowHeldMessages();

private:
    // Input-check helpers (app/InputChecks.cpp).
    // Shows the refusal (a message number, 0 for none; the reason of a failed creation below
    // it); true when there is none.
    bool AcceptCreation(unsigned refusal, const ErrorRecord& failure);
    // Takes the run's lock on `folder`; false, with the message shown, when another run holds
    // it or a folder stands there that can not be locked.
    bool LockRunOn(const QString& folder);
    // Asks about each folder of an aside name beside the package folder that no run of this
    // user left (see pack/EarlierContent.h): it stays as it is; false unless every answer is Yes.
    bool ConfirmStrayAsideFolders();
    // Asks the two emptying questions (and a third for sites that are no earlier package of
    // the source), records the folder as the run's and empties it or keeps its content aside.
    bool ConfirmAndEmptyPackageFolder();
    // Global mode: true when the archive the run would write is new, was made by a run of the
    // same source, or the user agreed to replace it (the question is asked once a command).
    bool ConfirmArchiveReplacement();
    bool EmptyPackageFolder(quint64 entries);
    // Deletes what the package folder holds but the marker (everything when `keepMarker` is
    // false), reporting by entries; false when stopped or an entry stays.
    bool DeletePackageContent(bool keepMarker, quint64 entries);
    // Tells how many files of the earlier package a stopped delete left, and keeps them.
    void TellEarlierPartlyDeleted(const QString& folder);
    // Deletes the earlier content kept aside to make room; on a stop what is left goes back
    // into the package folder (which stays marked) and is told. False when stopped.
    bool DeleteKeptEarlierContent();

    struct HeldMessage {
        QString text;
        QString caption;
        MessageIcon icon;
        bool closing;  // shown with the folder and log below
        QString folderToOpen;
        QString logToOpen;
    };
    void ShowNow(const HeldMessage& message);

    bool m_bHoldMessages = false;
    std::vector<HeldMessage> m_heldMessages;
};
