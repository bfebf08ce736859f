/*
 * Builds the extra lines shown below a refusal and picks the field to blame. RefusalFactsOf takes
 * a snapshot of the folders and byte counts from the dialog; HintFor then recognises the refusal
 * by the opening words of its text and fills the matching advice from that snapshot. Nothing is
 * kept between calls, so the facts must be taken while the dialog still holds the values the
 * refusal was about.
 */
#include "app/MessageHints.h"

#include "pack/FerroloDlg.h"
#include "platform/PathRules.h"
#include "support/ByteSize.h"
#include "support/Messages.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString SourceLine(const RefusalFacts& facts)
{
    return QStringLiteral("Source Location: ") + Quoted(facts.sourceFolder);
}

QString PackageLine(const RefusalFacts& facts)
{
    return QStringLiteral("Package Location: ") + Quoted(facts.packageField);
}

// A site folder holds its own Vantora.xml; the source holds site folders.
bool IsSiteFolder(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("Vantora.xml"))).isFile();
}

// The first case catches a choice one level too deep: for /data/sites/north with a Vantora.xml in
// it, the hint offers the parent, /data/sites.
QString NoSitesHint(const RefusalFacts& facts)
{
    if (IsSiteFolder(facts.sourceFolder))
        return SourceLine(facts)
               + QStringLiteral("\nThis is the folder of one site. Choose the folder that holds "
                                "it as the source: %1")
                     .arg(Quoted(ParentFolder(facts.sourceFolder)));
    return SourceLine(facts)
           + QStringLiteral("\nChoose the folder that holds the site folders (each with its "
                            "Vantora.xml).");
}

QString SpaceHint(const RefusalFacts& facts)
{
    // The counts are unsigned, so they are compared first: 700 needed and 500 free gives 200
    // missing, while 500 needed and 700 free gives 0 instead of wrapping to a huge number.
    const quint64 missing = facts.neededBytes > facts.freeBytes ? facts.neededBytes - facts.freeBytes : 0;
    // arg() applies to the literal alone, so a "%1" inside the folder name stays as written.
    return PackageLine(facts)
           + QStringLiteral("\nThe data takes %1; its disk has %2 free. Free %3 there, or choose a "
                            "Package Location on another disk.")
                 .arg(FormatBytes(facts.neededBytes), FormatBytes(facts.freeBytes),
                      FormatBytes(missing));
}

// Compares the start only, so a message that goes on with details still matches. A text that
// begins with another's whole text must be tested before it in HintFor, where the first match
// wins.
bool Starts(const QString& text, MessageId id)
{
    return text.startsWith(LoadResourceString(id));
}

} // namespace

RefusalFacts RefusalFactsOf(const CFerroloDlg& dlg)
{
    // Filled by position in the order of RefusalFacts: swapping the two folders or the two counts
    // would still compile.
    return {dlg.m_strSourceFolder, dlg.m_bGlobal ? dlg.m_strPackageLocation : dlg.m_strPackageFolder,
            dlg.m_nSpaceNeeded, dlg.m_nSpaceFree};
}

MessageHint HintFor(const QString& text, const RefusalFacts& facts)
{
    if (Starts(text, IDS_SELECT_SOURCE_FIRST))
        return {QStringLiteral("Type the folder that holds the Vantora sites into Source "
                               "Location, or choose it with Browse."),
                FieldAtFault::Source};
    if (Starts(text, IDS_SELECT_VALID_SOURCE))
        return {SourceLine(facts) + QStringLiteral("\nThis folder cannot be found or read. Choose "
                                                   "the folder that holds the site folders."),
                FieldAtFault::Source};
    if (Starts(text, IDS_NO_VANTORA_DATA))
        return {NoSitesHint(facts), FieldAtFault::Source};
    if (Starts(text, IDS_SITEMAP_HTM_MISSING) || Starts(text, IDS_SITEMAP_PNG_MISSING))
        return {SourceLine(facts), FieldAtFault::Source};
    if (Starts(text, IDS_SELECT_PACKAGE))
        return {QStringLiteral("Type a folder into Package Location, or choose it with Browse; "
                               "a folder that does not exist yet is made."),
                FieldAtFault::Package};
    if (Starts(text, IDS_NOT_ENOUGH_SPACE))
        return {SpaceHint(facts), FieldAtFault::Package};
    // Names both folders, since the clash lies between them, but blames the package field, the one
    // the advice asks the user to change.
    if (Starts(text, IDS_PACKAGE_OVERLAPS_SOURCE))
        return {PackageLine(facts) + QLatin1Char('\n') + SourceLine(facts)
                    + QStringLiteral("\nChoose a Package Location outside the source folder."),
                FieldAtFault::Package};
    if (Starts(text, IDS_PACKAGE_PATH_INVALID) || Starts(text, IDS_PACKAGE_PATH_NOT_FOUND)
        || Starts(text, IDS_PACKAGE_IS_ROOT))
        return {PackageLine(facts) + QStringLiteral("\nChoose another Package Location."),
                FieldAtFault::Package};
    return {};
}
