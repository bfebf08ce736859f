/*
 * Carries out the dry run on the window's two folder texts and shows its report in a read-only
 * box, verdict first. CCheckReportBox turns the PreflightReport into plain text with PreflightText
 * and hands that to VerdictFirst, which only reorders lines. VerdictFirst knows the problem
 * sections by comparing whole lines with kProblemHeadings, so those strings must match the
 * report's headings character for character.
 */
#include "app/CheckCommand.h"

#include "pack/PreflightText.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Named by itself because VerdictFirst also searches for this one heading to move its section.
const char kRefusedHeading[] = "A run would be refused:";
// The headings of the report's problem sections, in its own order.
const char* const kProblemHeadings[] = {
    "A run would log these errors:",
    "Links to outside the source folder (copied as their content):",
    "Names Windows cannot take as they are:",
    "A run would log these warnings:",
    kRefusedHeading,
};

bool IsProblemHeading(const QString& line)
{
    for (const char* heading : kProblemHeadings) {
        if (line == QLatin1String(heading))
            return true;
    }
    return false;
}

} // namespace

QString VerdictFirst(const QString& report)
{
    QStringList lines = report.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // A report without a closing verdict line, or with nothing besides it, comes back exactly as
    // given, trailing empty lines included.
    if (lines.size() < 2 || !lines.constLast().startsWith(QLatin1String("Verdict:")))
        return report;
    const QString verdict = lines.takeLast();
    int problems = 1;
    while (problems < lines.size() && !IsProblemHeading(lines.at(problems)))
        ++problems;
    // The refusals, if any, lead the problems: they are why a run would not get anywhere.
    QStringList found = lines.mid(problems);
    const int refused = found.indexOf(QLatin1String(kRefusedHeading));
    // At 0 the refusals lead already, and -1 means there are none.
    if (refused > 0) {
        int end = refused + 1;
        while (end < found.size() && !IsProblemHeading(found.at(end)))
            ++end;
        // With found = [errors, e1, refused, r1, warnings, w1], refused is 2 and end is 4, giving
        // [refused, r1, errors, e1, warnings, w1].
        found = found.mid(refused, end - refused) + found.mid(0, refused) + found.mid(end);
    }
    // The title, the verdict and the problems; then the details that lead to them.
    QStringList ordered{lines.first(), verdict};
    if (!found.isEmpty())
        ordered += QStringList{QString()} + found;
    if (problems > 1)
        ordered += QStringList{QString()} + lines.mid(1, problems - 1);
    return ordered.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

PreflightReport CheckFieldFolders(const QString& sourceText, const QString& packageText,
                                  bool global)
{
    const auto folder = [](const QString& text) {
        return text.isEmpty() ? text : QDir::toNativeSeparators(QDir::cleanPath(text));
    };
    return RunPreflight(folder(sourceText), folder(packageText), global, false);
}

CCheckReportBox::CCheckReportBox(const PreflightReport& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("checkReportBox"));
    setWindowTitle(Caption());
    auto* lines =
        new QPlainTextEdit(VerdictFirst(PreflightText(report, QuestionAnswers::ByUser)), this);
    lines->setObjectName(QStringLiteral("checkReport"));
    lines->setReadOnly(true);
    // A long path wraps: the whole line is read without scrolling sideways.
    lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lines->setAccessibleName(tr("Check report"));
    lines->setAccessibleDescription(tr("What a run with these folders would do and find"));
    auto* close = new QPushButton(tr("&Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lines);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 480);
    // With the focus in the text instead of on the button, the arrow and page keys scroll the
    // report at once.
    lines->setFocus();
}

QString CCheckReportBox::Caption()
{
    return tr("Check before packing");
}
