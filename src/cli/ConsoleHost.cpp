#include "cli/ConsoleHost.h"

ConsoleHost::ConsoleHost(const QString& sourceFolder, const QString& packageLocation,
                         const ConsoleOptions& options, QTextStream& input, QTextStream& errors)
    : m_source(sourceFolder),
      m_package(packageLocation),
      m_options(options),
      m_input(input),
      m_errors(errors)
{
}

void ConsoleHost::SetFieldTexts(const QString& source, const QString& package)
{
    m_source = source;
    m_package = package;
}

MessageAnswer ConsoleHost::ShowMessage(const QString& text, const QString& caption, MessageIcon,
                                       MessageButtons buttons)
{
    EndProgressLine();
    m_errors << caption << ": " << text;
    if (buttons == MessageButtons::Ok) {
        m_errors << Qt::endl;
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
    const QString reply = m_input.readLine().trimmed().toLower();
    return (reply == QLatin1String("y") || reply == QLatin1String("yes")) ? MessageAnswer::Yes
                                                                           : MessageAnswer::No;
}

void ConsoleHost::ShowProgress(bool visible)
{
    m_progressVisible = visible;
    if (visible) {
        m_drawnPercent = -1;
        DrawProgress();
    } else {
        EndProgressLine();
    }
}

void ConsoleHost::SetProgressRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    DrawProgress();
}

void ConsoleHost::SetProgressPosition(int position)
{
    m_position = position;
    DrawProgress();
}

QString ConsoleHost::BrowseForFolder(const QString&, const QString&, bool)
{
    return QString();
}

void ConsoleHost::DrawProgress()
{
    if (!m_options.drawProgress || !m_progressVisible)
        return;
    const qint64 span = qint64(m_upper) - m_lower;
    const int percent =
        span > 0 ? int(qBound(qint64(0), (qint64(m_position) - m_lower) * 100 / span, qint64(100))) : 0;
    if (percent == m_drawnPercent)
        return;
    m_drawnPercent = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    m_errors << '\r' << '[' << QString(filled, QLatin1Char('#'))
             << QString(kWidth - filled, QLatin1Char(' ')) << "] " << percent << '%' << Qt::flush;
    m_progressLineOpen = true;
}

void ConsoleHost::EndProgressLine()
{
    if (!m_progressLineOpen)
        return;
    m_errors << Qt::endl;
    m_progressLineOpen = false;
    m_drawnPercent = -1;
}
