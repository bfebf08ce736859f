// The steps of a package check: what the meaning checks read of a package, wherever it lies,
// and the byte checks of an archive and of a folder's checksum list.
#pragma once

#include "global/ZipReader.h"
#include "pack/ReceivedFolder.h"
#include "pack/VerifyReport.h"
#include "support/StopToken.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

struct ErrorRecord;

// Documents the meaning checks read are small: anything larger, in a folder or an archive, is
// no document of a package and is not read.
constexpr quint64 kLargestPackageDocument = quint64(64) << 20;

// A package as the meaning checks read it. Paths are relative to the package folder,
// '/'-separated.
class IPackageContent {
public:
    virtual ~IPackageContent() = default;
    // The path that link texts are resolved under, as a run resolves them: the package
    // folder, or for an archive its path followed by its top folder (native separators).
    virtual QString Root() const = 0;
    // The site folders, found as a run finds them, in the run's order.
    virtual QStringList SiteFolders() const = 0;
    // True when a regular file is at `relativePath`.
    virtual bool HasFile(const QString& relativePath) const = 0;
    // The whole content of the document at `relativePath`; false when it is missing or cannot
    // be read, and `refusal` (when given) says why when it is too large to be read whole.
    virtual bool ReadDocument(const QString& relativePath, QByteArray& bytes,
                              ErrorRecord* refusal = nullptr) const = 0;
    // How the report names `relativePath`.
    virtual QString ReportPath(const QString& relativePath) const = 0;
    // True when the package carries the sender's PackLog.txt, when the run wrote one (a
    // folder does; the log of a Global run stays beside its archive).
    virtual bool HasPackLog() const { return false; }
};

// A package folder on disk, read only through its listing: a link leads only as far as the
// package folder reaches.
class CFolderContent : public IPackageContent {
public:
    CFolderContent(const QString& folder, const CReceivedFolder& listing)
        : m_folder(folder), m_listing(listing)
    {
    }
    QString Root() const override { return m_folder; }
    QStringList SiteFolders() const override;
    bool HasFile(const QString& relativePath) const override;
    bool ReadDocument(const QString& relativePath, QByteArray& bytes,
                      ErrorRecord* refusal = nullptr) const override;
    QString ReportPath(const QString& relativePath) const override { return relativePath; }
    bool HasPackLog() const override { return true; }

private:
    QString m_folder;
    const CReceivedFolder& m_listing;
};

// What the byte checks of an archive gathered for the meaning checks: its file names, and the
// reader that read it, which reads a document again each time one is asked for, so that no more
// than one document is held however many the archive holds (tiles are never read).
class CArchiveContent : public IPackageContent {
public:
    // The archive at `archivePath`, read through `input` by `reader` (its contents read once);
    // every entry of a package lies under `topFolder`.
    CArchiveContent(const QString& archivePath, const QString& topFolder,
                    std::unique_ptr<CZipFileInput> input, std::unique_ptr<CZipReader> reader);
    QString Root() const override;
    QStringList SiteFolders() const override;
    bool HasFile(const QString& relativePath) const override;
    bool ReadDocument(const QString& relativePath, QByteArray& bytes,
                      ErrorRecord* refusal = nullptr) const override;
    QString ReportPath(const QString& relativePath) const override;

    // True for the files below the top folder whose content the meaning checks read.
    static bool IsDocument(const QString& relativePath);
    // Records a file entry (relative to the top folder).
    void AddFile(const QString& relativePath);
    // Records a document: the entry of the reader's Entries() at `index`.
    void AddDocument(const QString& relativePath, size_t index);

private:
    QString m_archivePath;
    QString m_topFolder;
    std::unique_ptr<CZipFileInput> m_input;
    std::unique_ptr<CZipReader> m_reader;
    QSet<QString> m_files;
    QHash<QString, size_t> m_documents;
};

// The byte checks of the archive at `report.packagePath`; fills `content` with what the meaning
// checks need (left empty when no entry list can be trusted). False when the check was
// stopped.
bool CheckArchiveBytes(VerifyReport& report, std::unique_ptr<CArchiveContent>& content,
                       const CStopToken& stop, const VerifyProgress& progress);

// The marker of a run that never finished, said before anything else.
void CheckUnfinishedPackage(const CReceivedFolder& folder, VerifyReport& report);

// What a package made by a run never holds: links (damage when they lead out of the package
// or nowhere), pipes, devices, sockets, folders that cannot be read.
void CheckFolderEntries(const CReceivedFolder& folder, VerifyReport& report);

// The checks of the folder's checksum list, when it has one: every listed file against its
// digest, every file present but not listed; sets `report.contentsChecked` when the list was
// read. False when the check was stopped.
bool CheckFolderChecksums(const CReceivedFolder& folder, VerifyReport& report,
                          const CStopToken& stop, const VerifyProgress& progress);

// The meaning checks of a package: its sites, their documents, GUIDs and links, the viewer
// pages; for an archive also SitesInfo.xml and SWLocation.xml.
void CheckPackageMeaning(const IPackageContent& content, bool archive, VerifyReport& report);
