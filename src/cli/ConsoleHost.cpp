#include "cli/ConsoleHost.h"

#include "cli/StopSignals.h"
#include "support/Messages.h"

#include <QFileDevice>

#include <optional>

namespace {

// The line is drawn at most this often for work reports, which may come per file.
constexpr qint64 kRedrawIntervalMs = 100;

// When `text` is the message `id` of the table (lines may follow its own), what its %1 was
// filled with (empty for a message without one); nothing when it is another message.
std::optional<QString> MatchMessage(const QString& text, unsigned id)
{
    const QString own = LoadResourceString(id);
    const int ownLines = int(own.count(QLatin1Char('\n'))) + 1;
    const QString head = text.section(QLatin1Char('\n'), 0, ownLines - 1);
    const int slot = own.indexOf(QLatin1String("%1"));
    if (slot < 0)
        return head == own ? std::optional<QString>(QString()) : std::nullopt;
    const QString before = own.left(slot);
    const QString after = own.mid(slot + 2);
    if (head.size() < before.size() + after.size() || !head.startsWith(before)
        || !head.endsWith(after))
        return std::nullopt;
    return head.mid(before.size(), head.size() - before.size() - after.size());
}

enum RefusedField { kSourceField = 1, kPackageField = 2 };

// Which of the two folders a refusal is about (kSourceField, kPackageField or both); 0 for
// any other message.
int RefusedFields(const QString& text)
{
    static const struct {
        unsigned id;
        int fields;
    } kRefusals[] = {
        {IDS_SELECT_SOURCE_FIRST, kSourceField},
        {IDS_SELECT_VALID_SOURCE, kSourceField},
        {IDS_NO_VANTORA_DATA, kSourceField},
        {IDS_SITEMAP_HTM_MISSING, kSourceField},
        {IDS_SITEMAP_PNG_MISSING, kSourceField},
        {IDS_SELECT_PACKAGE, kPackageField},
        {IDS_SELECT_VALID_PACKAGE, kPackageField},
        {IDS_PACKAGE_PATH_INVALID, kPackageField},
        {IDS_PACKAGE_PATH_NOT_FOUND, kPackageField},
        {IDS_PACKAGE_IS_ROOT, kPackageField},
        {IDS_NOT_ENOUGH_SPACE, kPackageField},
        {IDS_DELETE_PACKAGE_FAILED, kPackageField},
        {IDS_CREATE_PACKAGE_FAILED, kPackageField},
        {IDS_PACKED_BY_ANOTHER_RUN, kPackageField},
        {IDS_FOLDER_NOT_LOCKABLE, kPackageField},
        {IDS_PACKAGE_OVERLAPS_SOURCE, kSourceField | kPackageField},
    };
    for (const auto& refusal : kRefusals) {
        if (MatchMessage(text, refusal.id))
            return refusal.fields;
    }
    return 0;
}

// The line that says what a No to the question `text` left undone.
QString NotDoneText(const QString& text)
{
    if (const std::optional<QString> archive = MatchMessage(text, IDS_ARCHIVE_NOT_FROM_SOURCE))
        return QStringLiteral("Not done: ") + *archive
               + QStringLiteral(" was not replaced, and nothing was packed.");
    // The emptying questions name their folder on the line below their own text.
    for (const unsigned question : {IDS_PACKAGE_NOT_EMPTY, IDS_CONFIRM_DELETE}) {
        if (!MatchMessage(text, question))
            continue;
        const int folderLine = int(LoadResourceString(question).count(QLatin1Char('\n'))) + 1;
        return QStringLiteral("Not done: ") + text.section(QLatin1Char('\n'), folderLine, folderLine)
               + QStringLiteral(" was not emptied, and nothing was packed.");
    }
    // The question about sites of another source names the folder first.
    const QString foreign = LoadResourceString(IDS_FOREIGN_SITES)
                                .section(QLatin1String("%1"), 1)
                                .section(QLatin1String("%2"), 0, 0);
    const int folderEnd = text.section(QLatin1Char('\n'), 0, 0).indexOf(foreign);
    if (folderEnd > 0)
        return QStringLiteral("Not done: ") + text.left(folderEnd)
               + QStringLiteral(" was not emptied, and nothing was packed.");
    return QStringLiteral("Not done: nothing was packed.");
}

} // namespace

ConsoleHost::ConsoleHost(const QString& sourceFolder, const QString& packageLocation,
                         const ConsoleOptions& options, QTextStream& input, QTextStream& errors)
    : m_source(sourceFolder),
      m_package(packageLocation),
      m_options(options),
      m_input(input),
      m_errors(errors),
      m_line(options.global)
{
    m_clock.start();
}

void ConsoleHost::SetFieldTexts(const QString& source, const QString& package)
{
    m_source = source;
    m_package = package;
}

MessageAnswer ConsoleHost::ShowMessage(const QString& text, const QString& caption,
                                       MessageIcon icon, MessageButtons buttons)
{
    if (buttons == MessageButtons::YesNo)
        return Ask(text, caption);
    // Quiet keeps the errors; the closing message of a run with errors is one, under "Error"
    // with the warning icon.
    const bool error = icon == MessageIcon::Error || caption == kCaptionError;
    if (error || icon == MessageIcon::Warning)
        m_reason = text;
    if (m_options.quiet && !error)
        return MessageAnswer::Ok;
    EraseProgressLine();
    m_errors << caption << ": " << text << Qt::endl;
    // The message's own text stays as it is; the folder it is about follows.
    const int fields = caption == kCaptionError ? RefusedFields(text) : 0;
    if (fields & kSourceField)
        m_errors << "Source folder: " << m_source << Qt::endl;
    if (fields & kPackageField)
        m_errors << (m_options.global ? "Package location: " : "Package folder: ") << m_package
                 << Qt::endl;
    DrawProgress(true);
    return MessageAnswer::Ok;
}

MessageAnswer ConsoleHost::Ask(const QString& text, const QString& caption)
{
    // --quiet keeps to itself a question that --yes or the lack of a terminal answers; a No
    // that keeps the run from packing still says what was not done.
    const bool answeredUnasked = m_options.answerYes || !m_options.interactive;
    if (!m_options.quiet || !answeredUnasked) {
        EraseProgressLine();
        m_errors << caption << ": " << text;
    }
    // No is what an unanswered question means, as the capital letter says.
    if (m_options.answerYes) {
        if (!m_options.quiet)
            m_errors << " [y/N] y" << Qt::endl;
        return MessageAnswer::Yes;
    }
    if (!m_options.interactive) {
        if (m_options.quiet) {
            TellNotDone(text, QStringLiteral(" (no terminal to ask; use --yes to answer yes)"));
        } else {
            m_errors << " [y/N] n (no terminal; use --yes to answer yes)" << Qt::endl;
            TellNotDone(text);
        }
        return MessageAnswer::No;
    }
    m_errors << " [y/N] " << Qt::flush;
    // Ctrl-C while the question waits answers it at once, without waiting for Enter.
    const auto* terminal = qobject_cast<const QFileDevice*>(m_input.device());
    if (terminal && !WaitForInputOrStop(terminal->handle())) {
        m_errors << Qt::endl;
        return MessageAnswer::No;
    }
    const QString reply = m_input.readLine().trimmed().toLower();
    // Ctrl-C while the question waited means No, whatever was typed; the stop says the rest.
    if (StopRequested())
        return MessageAnswer::No;
    if (reply == QLatin1String("y") || reply == QLatin1String("yes"))
        return MessageAnswer::Yes;
    TellNotDone(text);
    return MessageAnswer::No;
}

void ConsoleHost::TellNotDone(const QString& text, const QString& why)
{
    const QString notDone = NotDoneText(text);
    m_errors << notDone << why << Qt::endl;
    m_reason = text + QLatin1Char('\n') + notDone;
}

MessageAnswer ConsoleHost::AskToEmptyForeignSites(const QString& text, const QString& folder)
{
    if (!m_options.answerYes || m_options.force)
        return ShowMessage(text, kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo);
    EraseProgressLine();
    if (!m_options.quiet)
        m_errors << kCaptionWarning << ": " << text << " [y/N] n" << Qt::endl;
    m_errors << kCaptionError << ": " << folder
             << " holds Vantora sites but is not an earlier package (are SOURCE and "
                "PACKAGE_LOCATION swapped?); --yes does not empty it, add --force to do so."
             << Qt::endl;
    TellNotDone(text);
    return MessageAnswer::No;
}

bool ConsoleHost::StopRequested() const
{
    return StopSignalReceived() != 0;
}

void ConsoleHost::ShowProgress(bool visible)
{
    m_progressVisible = visible;
    if (visible) {
        DrawProgress(true);
    } else {
        EraseProgressLine();
        m_line.EndPhase();
    }
}

void ConsoleHost::SetProgressRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    m_line.SetBar(m_lower, m_upper, m_position);
    DrawProgress(true);
}

void ConsoleHost::SetProgressPosition(int position)
{
    const int percent = m_line.BarPercent();
    m_position = position;
    // The full bar ends the run's work: no phase's label stays on the last line.
    if (m_upper > m_lower && m_position >= m_upper)
        m_line.EndPhase();
    m_line.SetBar(m_lower, m_upper, m_position);
    DrawProgress(m_line.BarPercent() != percent);
}

void ConsoleHost::ReportWork(const WorkProgress& work)
{
    if (!m_options.drawProgress)
        return;
    // A new phase shows at once; its further reports only as often as the line is redrawn.
    DrawProgress(m_line.Report(work, m_clock.elapsed()));
}

QString ConsoleHost::BrowseForFolder(const QString&, const QString&, bool)
{
    return QString();
}

void ConsoleHost::DrawProgress(bool urgent)
{
    if (!m_options.drawProgress || !m_progressVisible)
        return;
    const qint64 now = m_clock.elapsed();
    if (!urgent && m_drawnAtMs >= 0 && now - m_drawnAtMs < kRedrawIntervalMs)
        return;
    const QString text = m_line.Text(now);
    if (text == m_drawnText)
        return;
    // A shorter line is padded so that nothing of the longer one before it stays visible.
    const int padding = qMax(0, m_drawnText.length() - text.length());
    m_errors << '\r' << text << QString(padding, QLatin1Char(' ')) << Qt::flush;
    m_drawnText = text;
    m_drawnAtMs = now;
}

void ConsoleHost::EraseProgressLine()
{
    if (m_drawnText.isEmpty())
        return;
    m_errors << '\r' << QString(m_drawnText.length(), QLatin1Char(' ')) << '\r' << Qt::flush;
    m_drawnText.clear();
}
