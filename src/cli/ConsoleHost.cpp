#include "cli/ConsoleHost.h"

#include "cli/StopSignals.h"
#include "support/Messages.h"

#include <QFileDevice>

namespace {

// The line is drawn at most this often for work reports, which may come per file.
constexpr qint64 kRedrawIntervalMs = 100;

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
    // Quiet keeps the errors; the closing message of a run with errors is one, under "Error"
    // with the warning icon.
    if (m_options.quiet && buttons == MessageButtons::Ok && icon != MessageIcon::Error
        && caption != kCaptionError)
        return MessageAnswer::Ok;
    EraseProgressLine();
    m_errors << caption << ": " << text;
    if (buttons == MessageButtons::Ok) {
        m_errors << Qt::endl;
        DrawProgress(true);
        return MessageAnswer::Ok;
    }
    if (m_options.answerYes) {
        m_errors << " [y/n] y" << Qt::endl;
        return MessageAnswer::Yes;
    }
    if (!m_options.interactive) {
        m_errors << " [y/n] n (no terminal; use --yes to answer yes)" << Qt::endl;
        return MessageAnswer::No;
    }
    m_errors << " [y/n] " << Qt::flush;
    // Ctrl-C while the question waits answers it at once, without waiting for Enter.
    const auto* terminal = qobject_cast<const QFileDevice*>(m_input.device());
    if (terminal && !WaitForInputOrStop(terminal->handle())) {
        m_errors << Qt::endl;
        return MessageAnswer::No;
    }
    const QString reply = m_input.readLine().trimmed().toLower();
    // Ctrl-C while the question waited means No, whatever was typed.
    if (StopRequested())
        return MessageAnswer::No;
    return (reply == QLatin1String("y") || reply == QLatin1String("yes")) ? MessageAnswer::Yes
                                                                           : MessageAnswer::No;
}

MessageAnswer ConsoleHost::AskToEmptyForeignSites(const QString& text, const QString& folder)
{
    if (!m_options.answerYes || m_options.force)
        return ShowMessage(text, kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo);
    EraseProgressLine();
    m_errors << kCaptionWarning << ": " << text << " [y/n] n" << Qt::endl;
    m_errors << kCaptionError << ": " << folder
             << " holds Vantora sites but is not an earlier package (are SOURCE and "
                "PACKAGE_LOCATION swapped?); --yes does not empty it, add --force to do so."
             << Qt::endl;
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
