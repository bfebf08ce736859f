/*
 * Plays the user for a run under test: what the run shows or reports is kept in public fields, and
 * its questions are answered from lists used up from the front. The hooks run after the record is
 * made, so they see the call they belong to.
 */
#include "common/ScriptedHost.h"

void ScriptedHost::SetFieldTexts(const QString& source, const QString& package)
{
    sourceField = source;
    packageField = package;
}

MessageAnswer ScriptedHost::ShowMessage(const QString& text, const QString& caption,
                                        MessageIcon icon, MessageButtons buttons)
{
    messages.append({text, caption, icon, buttons, false, QString(), QString()});
    if (onMessage)
        onMessage(messages.last());
    // A plain message uses up no scripted answer, so `answers` lists only replies to questions.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    // Taken after onMessage has run, so the hook can still add the answer to the very question it
    // sees.
    return answers.isEmpty() ? MessageAnswer::Yes : answers.takeFirst();
}

void ScriptedHost::ShowClosingMessage(const QString& text, const QString& caption,
                                      MessageIcon icon, const QString& folderToOpen,
                                      const QString& logToOpen)
{
    messages.append({text, caption, icon, MessageButtons::Ok, true, folderToOpen, logToOpen});
    if (onMessage)
        onMessage(messages.last());
}

void ScriptedHost::ShowProgress(bool visible)
{
    progressVisible = visible;
    visibilityChanges.append(visible);
}

void ScriptedHost::SetProgressRange(int lower, int upper)
{
    rangeLower = lower;
    rangeUpper = upper;
}

void ScriptedHost::SetProgressPosition(int newPosition)
{
    position = newPosition;
    positions.append(newPosition);
}

void ScriptedHost::ReportWork(const WorkProgress& work)
{
    works.append(work);
    ++m_reportCount;
    if (onReport)
        onReport(work);
}

bool ScriptedHost::StopRequested() const
{
    // With stopAfterReports at 2 this is false after one report and true from the second on; 0
    // asks for a stop before any report.
    return stopNow || (stopAfterReports >= 0 && m_reportCount >= stopAfterReports);
}

QString ScriptedHost::BrowseForFolder(const QString& title, const QString& initialFolder, bool)
{
    browseTitles.append(title);
    browseInitialFolders.append(initialFolder);
    return browseResults.isEmpty() ? QString() : browseResults.takeFirst();
}

QStringList ScriptedHost::MessageTexts() const
{
    QStringList texts;
    for (const RecordedMessage& message : messages)
        texts.append(message.text);
    return texts;
}
