#include "support/PackLog.h"

#include "support/ErrorRecord.h"

QString EscapedLine(const QString& line)
{
    if (!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')))
        return line;
    QString escaped = QStringLiteral("\\");
    escaped.reserve(line.size() + 8);
    for (const QChar ch : line) {
        if (ch == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (ch == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else
            escaped += ch;
    }
    return escaped;
}

void CPackLog::Reset()
{
    m_nErrorCount = 0;
    m_nWarningCount = 0;
    m_arrLog.clear();
    m_lineFacts.clear();
    m_site.clear();
}

void CPackLog::AddErrorLine(const QString& line)
{
    m_arrLog.append(line);
    m_lineFacts.append({true, m_site});
    ++m_nErrorCount;
}

void CPackLog::AddWarningLine(const QString& line)
{
    m_arrLog.append(line);
    m_lineFacts.append({false, m_site});
    ++m_nWarningCount;
}

void CPackLog::AddErrorLine(const QString& line, const ErrorRecord& failure)
{
    AddErrorLine(WithReason(line, failure));
}

void CPackLog::AddWarningLine(const QString& line, const ErrorRecord& failure)
{
    AddWarningLine(WithReason(line, failure));
}
