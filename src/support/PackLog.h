// The pack log of a run: the problems it met with single files, in the order they came, and
// how many of them were errors and how many warnings. Each step that meets a problem adds its
// line here and goes on; the run writes the lines to PackLog.txt at its end.
#pragma once

#include <QString>
#include <QStringList>

struct ErrorRecord;

// `line` as PackLog.txt, the dry run and the window show it: one line, whatever the names in
// it hold. A line that holds a line feed or a carriage return (a file name may) is written as
// sha256sum writes such a name: a backslash first, then the line with every backslash doubled
// and the two characters as \n and \r. Every other line is written as it is.
QString EscapedLine(const QString& line);

class CPackLog {
public:
    // Forgets every line and count: a new run starts.
    void Reset();

    // A line counted as an error, or as a warning. The counts follow the caller, not the
    // text: a line that reads "Error: ..." may be counted as a warning.
    void AddErrorLine(const QString& line);
    void AddWarningLine(const QString& line);
    // The same, with why it failed: `line` keeps its start as it is, so that counts and
    // readers of the log still find it, and the reason that `failure` records follows it as
    // "<line>: <what> <path>: <reason>" (WithReason); `line` alone when nothing was recorded.
    void AddErrorLine(const QString& line, const ErrorRecord& failure);
    void AddWarningLine(const QString& line, const ErrorRecord& failure);

    const QStringList& Lines() const { return m_arrLog; }
    // Whether the line at `index` of Lines() was counted as an error (else as a warning).
    bool IsErrorLine(int index) const { return m_lineFacts.at(index).error; }
    // The site (its folder's name) the line at `index` was logged for; empty when none.
    const QString& SiteOf(int index) const { return m_lineFacts.at(index).site; }
    // The lines that follow are about the site of folder name `site` (empty: about none), for
    // those who list them by site; the log file does not show it.
    void SetSite(const QString& site) { m_site = site; }
    int ErrorCount() const { return m_nErrorCount; }
    int WarningCount() const { return m_nWarningCount; }
    bool IsEmpty() const { return m_nErrorCount == 0 && m_nWarningCount == 0; }

private:
    QStringList m_arrLog;
    struct LineFacts {
        bool error;
        QString site;
    };
    QList<LineFacts> m_lineFacts;
    QString m_site;
    int m_nErrorCount = 0;
    int m_nWarningCount = 0;
};
