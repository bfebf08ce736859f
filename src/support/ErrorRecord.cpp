/*
 * Turns failures into text that people read. ErrnoRecord and ErrorCodeRecord fill a record from
 * the system's error, Text joins its parts, and WithReason and WithReasonBelow put that text
 * behind a message. A record counts as set by its reason alone, and the errno stays beside the
 * words so that IsStorageFailure can go by number.
 */
#include "support/ErrorRecord.h"

#include "platform/NativePath.h"

#include <cerrno>
#include <system_error>

QString ErrorRecord::Text() const
{
    if (!IsSet())
        return QString();
    QString text = what;
    if (!path.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + DisplayPath(path);
    return text.isEmpty() ? reason : text + QStringLiteral(": ") + reason;
}

QString ErrnoText(int error)
{
    // The generic category's message is strerror's text without its thread-safety trouble.
    const std::string text = std::generic_category().message(error);
    // An empty reason would make the whole record count as not set, so the number stands in.
    if (text.empty())
        return QStringLiteral("error %1").arg(error);
    return QString::fromLocal8Bit(text.data(), int(text.size()));
}

ErrorRecord ErrnoRecord(const QString& what, const QString& path, int error)
{
    return ErrorRecord{what, path, ErrnoText(error), error};
}

ErrorRecord ErrorCodeRecord(const QString& what, const QString& path, const std::error_code& error)
{
    const std::string text = error.message();
    // The portable condition of a system error is its errno, on Windows too.
    const std::error_condition condition = error.default_error_condition();
    // A code with no errno behind it gets 0, which IsStorageFailure takes for no storage failure.
    const int number = condition.category() == std::generic_category() ? condition.value() : 0;
    return ErrorRecord{what, path, QString::fromLocal8Bit(text.data(), int(text.size())), number};
}

bool IsStorageFailure(const ErrorRecord& failure)
{
    switch (failure.error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
    case EIO:
    case EROFS:
        return true;
    default:
        return false;
    }
}

QString WithReason(const QString& text, const ErrorRecord& failure)
{
    return failure.IsSet() ? text + QStringLiteral(": ") + failure.Text() : text;
}

QString WithReasonBelow(const QString& text, const ErrorRecord& failure)
{
    if (!failure.IsSet())
        return text;
    // A line of its own starts as a sentence does.
    QString line = failure.Text();
    // There is a first character to raise: a set record has a reason, and Text ends with it.
    line[0] = line[0].toUpper();
    return text + QLatin1Char('\n') + line;
}
