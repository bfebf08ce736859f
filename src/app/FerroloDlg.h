// CFerroloDlg: the run context of a packing run. It holds the two folders, the run's lists,
// counters and pack log, and every step of the two prepare commands is one of its operations,
// defined in the folder of its subsystem. It owns no widgets: the dialog host answers for the
// fields, the message boxes, the progress bar and the folder picker.
#pragma once

#include "platform/DialogHost.h"

#include <QString>
#include <QStringList>

#include <vector>

class CTextFileWriter;
class CXmlNodeWrapper;

// One linked file copied into the shared data folder during a run.
struct tagStringPair {
    QString strSourcePath;  // the link path as it was looked up
    QString strStoredName;  // the file's name in the shared data folder
};

// How the last prepare command ended, for callers that report an exit status.
enum class RunOutcome {
    NotRun,     // no command has run yet
    Refused,    // the command ended before the run (site map test or input checks)
    Stopped,    // a step stopped the run; the package folder was deleted
    Cancelled,  // the user stopped the run; the unfinished package was deleted, no pack log
    Completed,  // the run reached the pack log (errors may have been logged)
};

class CFerroloDlg {
public:
    explicit CFerroloDlg(IDialogHost& host);
    virtual ~CFerroloDlg() = default;

    // Data exchange (app/FerroloDlg.cpp). Towards the fields (`saveAndValidate` true) the
    // host's field texts become the folders; towards the controls the folders are shown. In
    // Global mode the package folder then becomes <location>/Package<tail of source>.
    bool UpdateData(bool saveAndValidate = true);
    void DoDataExchange(bool saveAndValidate);

    // Start of the dialog: clears Global mode, restores the remembered folders, hides the bar.
    void OnInitDialog();

    // The two commands (pack/PrepareCommands.cpp).
    void OnPrepare();
    void OnPrepareGlobal();
    bool RunPacking();

    // Input checks and package folder preparation (app/InputChecks.cpp).
    bool CheckInputs();

    // Browsing and remembered folders (app/RememberedFolders.cpp).
    void OnBrowseSource();
    void OnBrowsePackage();
    void LoadSettings();
    void SaveSettings();

    // Packing steps (pack/).
    int FindVantoraSites();
    bool CheckDiskSpace();
    bool CreatePackageFolderData();
    bool CopySiteData(const QString& sourceFolder, const QString& destinationFolder,
                      bool showProgress);
    void ResetPackLog();
    void AddErrorLine(const QString& line);
    void AddWarningLine(const QString& line);
    void WritePackLog();

    // Markup and links (markup/).
    bool AnalyzeVantoras();
    bool PrepareSiteMarkup(const QString& siteFolder, QString& newSiteGuid);
    bool RewriteMarkupLinks(const QString& markupPath, const QString& newSiteGuid);
    bool CopyLinkedFile(const QString& linkPath, QString& storedName);
    bool SetLoadMarksFlag(const QString& pagePath, bool loadMarks);
    bool RewriteGeoTagLinks();

    // Global package (global/).
    bool WriteSitesInfo();
    bool UpdateScanWorldLocations();
    bool WriteScanWorldLocations();
    bool WriteScanWorldEntry(CTextFileWriter& output, const CXmlNodeWrapper& root,
                             const QString& siteFolder);
    bool CreatePackageArchive();

    // The run context.
    QString m_strSourceFolder;
    QString m_strPackageFolder;
    int m_nSiteCount = 0;
    QString m_strSharedDataName;
    QString m_strSharedDataFolder;
    int m_nErrorCount = 0;
    int m_nWarningCount = 0;
    QStringList m_arrLog;
    QStringList m_arrSiteFolders;
    std::vector<tagStringPair> m_arrFilePairs;
    bool m_bGlobal = false;
    CProgressCtrl m_progress;
    RunOutcome m_runOutcome = RunOutcome::NotRun;
    // What the last completed run made: the package folder, or in Global mode the archive file
    // (empty when the archive could not be written).
    QString m_strResultPath;
    // The pack log the last run wrote; empty when it wrote none.
    QString m_strPackLogPath;
    // The files and bytes that the copy of the source data takes: the data set as the space
    // check measured it; a copy that leaves files out (Global) puts what it copied here.
    quint64 m_nCopiedFileCount = 0;
    quint64 m_nCopiedByteCount = 0;
    // Whether a run that reached the pack log stores the two folders for the next start. The
    // window remembers them; the command-line program only when asked to.
    bool m_bRememberFolders = true;
    // Set by UpdateScanWorldLocations: whether its input checks passed. The Global command
    // clears it before the call and ends there when it is still false afterwards.
    bool m_bScanWorldInputsChecked = false;

    // True once the user asked the run to stop; long steps check it between files.
    bool StopRequested() const { return m_host.StopRequested(); }

protected:
    IDialogHost& m_host;

    // A message box owned by the dialog.
    MessageAnswer MessageBox(const QString& text, const QString& caption, MessageIcon icon,
                             MessageButtons buttons = MessageButtons::Ok);
    // A refusal: the text with the caption "Error" and the error icon.
    void ShowError(const QString& text);
};
