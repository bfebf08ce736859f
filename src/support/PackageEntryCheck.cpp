/*
 * Checks the entries of a source tree one at a time, as a walk meets them, for names and paths
 * that give trouble on Windows, and collects the warnings. State carried from entry to entry makes
 * the order matter: a folder must come before its contents, and those before its next sibling.
 */
#include "support/PackageEntryCheck.h"

#include "platform/NativePath.h"
#include "support/WindowsNames.h"

namespace {

QString ClashText(WindowsNameClash clash)
{
    switch (clash) {
    case WindowsNameClash::LetterCase:
        return QStringLiteral("letter case");
    case WindowsNameClash::Normalisation:
        return QStringLiteral("Unicode normalisation");
    // A pair for which no difference was found gets the widest wording too.
    case WindowsNameClash::CaseAndNormalisation:
    case WindowsNameClash::None:
        break;
    }
    return QStringLiteral("letter case and Unicode normalisation");
}

} // namespace

CPackageEntryCheck::CPackageEntryCheck(const QString& sourceFolder, const QString& packageName,
                                       bool archive)
    : m_sourceFolder(sourceFolder), m_packageName(packageName), m_archive(archive)
{
}

// False tells the caller to leave the entry out, which happens only for an invalid Windows name in
// an archive; elsewhere such a name just earns a warning. An entry refused here never joins the
// names that later ones are compared with.
bool CPackageEntryCheck::Take(const TreeEntry& entry, EntryFindings& findings)
{
    if (entry.kind == TreeEntry::Kind::LeftOut)
        return true;
    const QString path = TreeEntryPath(m_sourceFolder, entry);
    const bool windowsName = IsWindowsName(entry.name);
    if (!windowsName && m_archive) {
        findings.names.append(LeftOutWarning(path, LeftOutEntry(entry, LeftOutReason::WindowsName)));
        return false;
    }
    if (!entry.outsideTarget.isEmpty()) {
        findings.outsideLinks.append(QStringLiteral("Warning: copied from outside the source folder: ")
                                     + path + QStringLiteral(" -> ") + entry.outsideTarget);
    }
    if (!windowsName)
        findings.names.append(QStringLiteral("Warning: ") + path + QStringLiteral(": name not valid on Windows"));
    CompareWithFolder(entry, path, findings);
    CheckPathLength(entry, path, findings);
    return true;
}

void CPackageEntryCheck::CompareWithFolder(const TreeEntry& entry, const QString& path,
                                           EntryFindings& findings)
{
    // The folders deeper than the entry's were left: their names are done with.
    m_names.resize(std::size_t(entry.depth));
    // The last map belongs to the entry's own folder, so depth must be at least 1. Going from
    // depth 3 back to 2 drops the third map, and the next folder's contents start with an empty
    // one.
    QHash<QString, QString>& folder = m_names.back();
    const QString name = PathFromNativeBytes(entry.name);
    const QString form = WindowsSameNameForm(name);
    const auto earlier = folder.constFind(form);
    if (earlier == folder.constEnd()) {
        // Only the first name of each form is kept: a second and a third are both reported against
        // it.
        folder.insert(form, name);
        return;
    }
    findings.names.append(QStringLiteral("Warning: ") + path + QStringLiteral(": differs from ")
                          + earlier.value() + QStringLiteral(" in the same folder only by ")
                          + ClashText(CompareAsWindows(name, earlier.value())));
}

void CPackageEntryCheck::CheckPathLength(const TreeEntry& entry, const QString& path,
                                         EntryFindings& findings)
{
    // After a folder at depth 2 was reported, entries at depth 3 and below stay silent, since
    // their paths are longer still; the next entry at depth 2 or above ends that.
    if (m_tooLongAt > 0 && entry.depth <= m_tooLongAt)
        m_tooLongAt = 0;
    if (m_tooLongAt > 0)
        return;
    // A name never has more UTF-16 characters than bytes: most paths need no closer look.
    if (m_packageName.size() + 1 + entry.relativePath.size() <= kWindowsPathLimit)
        return;
    // The 1 is the separator: a package name of 8 and a relative path of 20 characters give 29.
    const int length = int(m_packageName.size() + 1 + PathFromNativeBytes(entry.relativePath).size());
    if (length <= kWindowsPathLimit)
        return;
    // arg() works on the last literal alone, so a %1 within the path stays as it is.
    findings.names.append(QStringLiteral("Warning: ") + path
                          + QStringLiteral(": path in the package longer than %1 characters (%2)")
                                .arg(kWindowsPathLimit)
                                .arg(length));
    if (entry.kind == TreeEntry::Kind::Folder)
        m_tooLongAt = entry.depth;
}
