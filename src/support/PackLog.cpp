/*
 * Each add appends one line and raises one count, so both counts together equal the number of
 * lines.
 */
#include "support/PackLog.h"

void CPackLog::Reset()
{
    m_nErrorCount = 0;
    m_nWarningCount = 0;
    m_arrLog.clear();
}

void CPackLog::AddErrorLine(const QString& line)
{
    m_arrLog.append(line);
    ++m_nErrorCount;
}

void CPackLog::AddWarningLine(const QString& line)
{
    m_arrLog.append(line);
    ++m_nWarningCount;
}
