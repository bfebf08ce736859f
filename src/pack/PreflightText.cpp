/*
 * Builds the dry run's text from a filled-in PreflightReport, looking at nothing beyond the report
 * and the choice of who answers. PreflightText appends the sections to one string in reading
 * order, from the folders and questions through the sites, sizes and linked files to the verdict.
 * The helpers return either a fragment that the caller puts into a line, or whole lines with their
 * newline. Those for an optional line return an empty string when there is nothing to say, so they
 * are appended without a test. Lines that hold paths or link texts are built by Line or ListLine.
 */
#include "pack/PreflightText.h"

#include "support/ByteSize.h"
#include "support/PackLog.h"

namespace {

// One line of the report: names in it keep it one line, written as the pack log writes them.
QString Line(const QString& text)
{
    // The newline is added after the escaping, so that it stays a real line end.
    return EscapedLine(text) + QLatin1Char('\n');
}

// One line of a list below a heading.
QString ListLine(const QString& text)
{
    return QStringLiteral("  ") + Line(text);
}

QString TotalsText(const FileTotals& totals)
{
    return QStringLiteral("%1, %2 (%3)")
        .arg(FormatCounted(totals.files, "file", "files"), FormatBytes(totals.bytes),
             FormatCounted(totals.bytes, "byte", "bytes"));
}

// Gives a fragment without a newline, for the brackets behind the package folder's path. None
// leaves the switch and gets the text at the end. Without a default label, a compiler that warns
// of unhandled enumerators can point here when an action is added.
QString ActionText(PackageFolderAction action)
{
    switch (action) {
    case PackageFolderAction::None:
        break;
    case PackageFolderAction::Create:
        return QStringLiteral("would be created");
    case PackageFolderAction::Use:
        return QStringLiteral("exists and is empty: used as it is");
    case PackageFolderAction::Empty:
        return QStringLiteral("holds files: emptied after two questions");
    }
    return QStringLiteral("not checked further");
}

// The texts are fixed and hold no names, so they carry their own newline instead of going through
// Line.
QString EarlierPackageText(EarlierPackageAction action)
{
    switch (action) {
    case EarlierPackageAction::None:
        break;
    case EarlierPackageAction::KeptAside:
        return QStringLiteral(
            "Earlier package: would be kept aside until the new package is complete\n");
    case EarlierPackageAction::EmptiedFirst:
        return QStringLiteral("Earlier package: would be emptied first (no room for both, or it "
                              "cannot be kept aside)\n");
    }
    return QString();
}

QString LeftoverText(const PreflightReport& report)
{
    switch (report.leftoverAction) {
    case EarlierLeftover::PutBack:
        return Line(QStringLiteral("Left by a killed run: ") + report.leftoverFolder
                    + QStringLiteral(" (its earlier package would be put back into the package "
                                     "folder first)"));
    case EarlierLeftover::Deleted:
        return Line(QStringLiteral("Left by a killed run: ") + report.leftoverFolder
                    + QStringLiteral(" (the earlier package that run was deleting would be "
                                     "deleted)"));
    // Unsettled is named so that the switch covers it; like None it adds no line to the report.
    case EarlierLeftover::None:
    case EarlierLeftover::Unsettled:
        break;
    }
    return QString();
}

QString ArchiveReplacementText(const PreflightReport& report)
{
    // The blanks are as wide as the label "Archive:        " (16 characters), so that these words
    // stand below the path that PreflightText printed just before.
    const QString line = QStringLiteral("                would replace ") + report.archivePath;
    switch (report.archiveAction) {
    case ArchiveAction::None:
    case ArchiveAction::Create:
        break;
    case ArchiveAction::Replace:
        return Line(line + QStringLiteral(" (made from this source folder: without a question)"));
    case ArchiveAction::ReplaceAfterQuestion:
        return Line(line + QStringLiteral(" (not made from this source folder: a run asks first)"));
    }
    return QString();
}

void AppendLines(QString& text, const QString& heading, const QStringList& lines)
{
    // A heading appears only with lines below it; an empty list leaves the text as it was.
    if (lines.isEmpty())
        return;
    text += heading + QLatin1Char('\n');
    for (const QString& line : lines)
        text += ListLine(line);
}

// The warnings that no heading of their own lists.
QStringList OtherWarnings(const PreflightReport& report)
{
    // The two special lists repeat lines of the warnings word for word, which is how they are
    // matched. Each entry takes out one occurrence: warnings a, a, b with a as an outside link
    // leave a, b.
    QStringList others = report.warnings;
    for (const QString& line : report.outsideLinks + report.windowsNames)
        others.removeOne(line);
    return others;
}

// What becomes of a link whose file is found: the name it is gathered under, or why the run
// leaves it as it is.
QString LinkOutcomeText(const PreflightLink& link)
{
    switch (link.action) {
    case LinkedFileAction::InSystemFolder:
        return QStringLiteral("  (in a folder of the system: not gathered)");
    case LinkedFileAction::PartOfPackage:
        return QStringLiteral("  (part of the package: not gathered)");
    case LinkedFileAction::NotAFile:
        return QStringLiteral("  (not a regular file: not gathered)");
    // These actions share the text after the switch. LinkLines asks only about links whose file
    // was found, which is when storedName is set.
    case LinkedFileAction::NotFound:
    case LinkedFileAction::Known:
    case LinkedFileAction::InPlace:
    case LinkedFileAction::Copy:
        break;
    }
    return QStringLiteral("  ->  stored as ") + link.storedName;
}

// The links of one file below its heading, each with what the run does with it.
QString LinkLines(const std::vector<PreflightLink>& links)
{
    // Says "none" for a markup without links, as opposed to the "no markup" that PreflightText
    // writes when there is no file to read.
    if (links.empty())
        return ListLine(QStringLiteral("none"));
    QString text;
    for (const PreflightLink& link : links) {
        // "MISSING " and "found   " are both eight characters wide, so the link texts line up. A
        // missing link shows the path that was looked up, since that is what the reader has to
        // correct.
        QString line = !link.found ? QStringLiteral("MISSING ") + link.linkText
                                         + QStringLiteral("  (looked up as ") + link.path
                                         + QLatin1Char(')')
                                   : QStringLiteral("found   ") + link.linkText + LinkOutcomeText(link);
        // Added behind the outcome, for example "found   a.jpg  ->  stored as a.jpg, replaced by"
        // and the other file's path.
        if (!link.replacedBy.isEmpty())
            line += QStringLiteral(", replaced by ") + link.replacedBy;
        text += ListLine(line);
    }
    return text;
}

// A question that a run would ask, with how its host answers it: the user of the window is
// asked (the question's further lines indented below it); the command line answers by --yes.
QString QuestionText(const PreflightQuestion& question, QuestionAnswers answers)
{
    if (answers == QuestionAnswers::ByUser) {
        // A copy, because replace changes the string in place and the question is const. A text of
        // "A", newline, "B" comes out as "You would be asked: A" with "B" indented by two blanks
        // on the next line.
        QString text = question.text;
        return QStringLiteral("You would be asked: ")
               + text.replace(QLatin1Char('\n'), QStringLiteral("\n  ")) + QLatin1Char('\n');
    }
    return QStringLiteral("A run would ask: ") + question.text
           + (question.answeredYes ? QStringLiteral(" [answered yes by --yes]")
                                   : QStringLiteral(" [answered no without --yes]"))
           + QLatin1Char('\n');
}

} // namespace

// The same `answers` must go to QuestionText, Refusals and Verdict; with different values the
// verdict could contradict the questions and refusals printed above it.
QString PreflightText(const PreflightReport& report, QuestionAnswers answers)
{
    QString text = QStringLiteral("Dry run of \"%1\": nothing is written.\n")
                       .arg(report.global ? QStringLiteral("Prepare for Vantora Global")
                                          : QStringLiteral("Prepare for Vantora"));
    text += Line(QStringLiteral("Source folder:  ") + report.sourceFolder);
    text += Line(QStringLiteral("Package folder: ") + report.packageFolder + QStringLiteral(" (")
                 + ActionText(report.packageAction) + QLatin1Char(')'));
    text += LeftoverText(report);
    text += EarlierPackageText(report.earlierAction);
    if (report.global) {
        text += Line(QStringLiteral("Archive:        ") + report.archivePath);
        text += ArchiveReplacementText(report);
        text += report.scanWorldFileWritten
                    ? QStringLiteral("SWLocation.xml: would be written into the source folder\n")
                    : QStringLiteral("SWLocation.xml: kept as it is (it holds location entries)\n");
    }
    for (const PreflightQuestion& question : report.questions)
        text += QuestionText(question, answers);

    text += QStringLiteral("Sites found: %1\n").arg(report.sites.size());
    for (const PreflightSite& site : report.sites)
        text += ListLine(site.folder);
    // The totals hold only when the source could be measured; otherwise the whole block is left
    // out rather than showing zeros.
    if (report.measured) {
        text += QStringLiteral("To copy:        ") + TotalsText(report.copied) + QLatin1Char('\n');
        // The kept files are part of the copied ones, not an addition: with 10 to copy and 7 kept,
        // 3 are copied anew.
        if (report.kept.files > 0)
            text += QStringLiteral("Of those kept:  ") + TotalsText(report.kept)
                    + QStringLiteral(" unchanged from the earlier package\n");
        if (report.global)
            text += QStringLiteral("Left out:       ") + TotalsText(report.leftOut)
                    + QLatin1Char('\n');
        // The need is the whole data set, even for a Global run that leaves part of it out,
        // because the space check measures it so. freeKnown is separate because 0 bytes free is a
        // valid reading.
        text += QStringLiteral("Space:          needs ") + FormatBytes(report.dataSet.bytes)
                + QStringLiteral(" (the whole source folder), ")
                + (report.freeKnown ? FormatBytes(report.freeBytes) + QStringLiteral(" free")
                                    : QStringLiteral("free space unknown"))
                + QLatin1Char('\n');
    }

    for (const PreflightSite& site : report.sites) {
        const QString heading = QStringLiteral("Linked files of ") + site.name + QStringLiteral(": ");
        // Without a markup there can be no links, so the heading line stands alone and the next
        // site follows.
        if (site.markupFile.isEmpty()) {
            text += Line(heading + QStringLiteral("no markup"));
            continue;
        }
        text += Line(heading + site.markupFile
                     + (site.markupFromStore ? QStringLiteral(" (stored by the viewer)") : QString()));
        text += LinkLines(site.links);
    }
    if (!report.geoTagsFile.isEmpty()) {
        text += Line(QStringLiteral("Linked files of GeoTags.xml: ") + report.geoTagsFile);
        text += LinkLines(report.geoTagLinks);
    }

    AppendLines(text, QStringLiteral("A run would log these errors:"), report.errors);
    // This list and the next are part of the warnings too; OtherWarnings takes their lines out
    // below, so that they are not printed twice.
    AppendLines(text, QStringLiteral("Links to outside the source folder (copied as their content):"),
                report.outsideLinks);
    AppendLines(text, QStringLiteral("Names Windows cannot take as they are:"),
                report.windowsNames);
    AppendLines(text, QStringLiteral("A run would log these warnings:"), OtherWarnings(report));
    AppendLines(text, QStringLiteral("A run would be refused:"), report.Refusals(answers));
    switch (report.Verdict(answers)) {
    case PreflightVerdict::Succeeds:
        text += QStringLiteral("Verdict: a run would succeed.\n");
        break;
    case PreflightVerdict::LogsErrors:
        // The number comes from the list printed under the errors heading, so the two agree.
        text += QStringLiteral("Verdict: a run would succeed and log %1.\n")
                    .arg(FormatCounted(quint64(report.errors.size()), "error", "errors"));
        break;
    case PreflightVerdict::Refused:
        text += QStringLiteral("Verdict: a run would be refused.\n");
        break;
    }
    return text;
}
