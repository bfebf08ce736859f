// Why something failed, made where it failed and carried up unchanged to the pack log and to
// the message that people read: what was being done, on which file or folder, and the reason
// in the system's words (an errno) or in the failing part's own words.
#pragma once

#include <QString>

#include <system_error>

struct ErrorRecord {
    QString what;    // what was being done ("cannot read", "cannot write"); may be empty
    QString path;    // the file or folder it failed on; may be empty
    QString reason;  // the system's text for an errno, or the failing part's own words
    int error = 0;   // the errno behind `reason`; 0 when the reason is in other words

    // Whether a failure was recorded: a record without a reason holds nothing.
    bool IsSet() const { return !reason.isEmpty(); }
    // The text for people: "<what> <path>: <reason>", each part left out when empty; bytes
    // of the path that are not UTF-8 shown as U+FFFD. Empty when nothing was recorded.
    QString Text() const;
};

// The system's text for `error` (an errno value), the same on every platform's C library:
// "No such file or directory" for ENOENT; "error <number>" when the library has none.
QString ErrnoText(int error);

// A failure on `path` for the reason `error` (an errno value).
ErrorRecord ErrnoRecord(const QString& what, const QString& path, int error);
// A failure on `path` for the reason a std::filesystem call gave (in its own words, which on
// Windows are the system's words for its own error numbers).
ErrorRecord ErrorCodeRecord(const QString& what, const QString& path, const std::error_code& error);

// True when `failure` says that the file system could not take what was written: it is full
// (ENOSPC, EDQUOT), the file would grow past the size limit (EFBIG), the device failed (EIO)
// or turned read-only (EROFS). Such a failure damages whatever is being written there, not
// only the one file it was met on; any other failure is about that one file.
bool IsStorageFailure(const ErrorRecord& failure);

// `text` followed by ": " and the record's text; `text` alone when nothing was recorded.
QString WithReason(const QString& text, const ErrorRecord& failure);
// `text` followed by the record's text on a line of its own; `text` alone when nothing was
// recorded.
QString WithReasonBelow(const QString& text, const ErrorRecord& failure);
