// The numbered message table: every text that a message box shows or the pack log holds,
// apart from the few fixed captions below.
#pragma once

#include <QString>

enum MessageId : unsigned {
    IDS_ABOUTBOX = 101,
    IDS_NO_VANTORA_DATA = 102,
    IDS_NOT_ENOUGH_SPACE = 103,
    IDS_SELECT_SOURCE_FIRST = 104,
    IDS_SELECT_PACKAGE = 105,
    IDS_SELECT_VALID_SOURCE = 106,
    IDS_SELECT_VALID_PACKAGE = 107,
    IDS_DELETE_PACKAGE_FAILED = 108,
    IDS_CREATE_PACKAGE_FAILED = 109,
    IDS_COPY_DATA_FAILED = 110,
    IDS_CREATE_SHARED_DATA_FAILED = 111,
    IDS_PACKAGE_GENERATED = 112,
    IDS_PACKING_ERRORS = 113,
    IDS_PACKAGE_PATH_INVALID = 114,
    IDS_PACKAGE_PATH_NOT_FOUND = 115,
    IDS_PACKAGE_NOT_EMPTY = 116,
    IDS_BROWSE_SOURCE_TITLE = 117,
    IDS_BROWSE_PACKAGE_TITLE = 118,
    IDS_CONFIRM_DELETE = 119,
    IDS_WARN_FIND_FAILED = 120,
    IDS_WARN_EXTRACT_GUID = 121,
    IDS_WARN_ACCESS = 122,
    IDS_WARN_COPY = 123,
    IDS_ERR_OPEN = 124,
    IDS_ERR_FIND_LINKED_FILE = 125,
    IDS_ERR_COPY = 126,
    IDS_ERR_SAVE = 127,
    IDS_WARN_LOADMARKS = 128,
    IDS_LOG_SAVED_AT = 129,
    IDS_WARN_OPEN = 130,
    IDS_SITEMAP_HTM_MISSING = 131,
    IDS_WARN_NO_COORDINATE_SYSTEM = 132,
    IDS_SITEMAP_PNG_MISSING = 133,
    IDS_PACKAGE_IS_ROOT = 134,
    IDS_PACKAGE_OVERLAPS_SOURCE = 135,
    // Texts with %1, %2, %3 placeholders (QString::arg), filled in by the caller.
    IDS_FOLDER_CONTENT = 136,        // %1 files, %2 folders (counted: "1 file")
    IDS_FOLDER_CONTENT_SITES = 137,  // the same, and %3 Vantora sites among them
    IDS_PACKED_BY_ANOTHER_RUN = 138, // %1 the folder
    IDS_PACKAGE_NOT_REMOVED = 139,
    IDS_FOLDER_NOT_LOCKABLE = 140,   // %1 the folder
    IDS_EARLIER_PARTLY_DELETED = 141, // %1 the files of the earlier package left
    IDS_EARLIER_NOT_PUT_BACK = 142,   // %1 the folder that holds what did not go back
    IDS_ARCHIVE_NOT_FROM_SOURCE = 143, // %1 the archive
    IDS_WARN_CHECKSUM_LIST_REPLACED = 144,
    IDS_ASIDE_NOT_LEFT_BY_RUN = 145,  // %1 the folder beside the package folder
    IDS_FOREIGN_SITES = 146,          // %1 the package folder, %2 the source folder
};

// The text of message `id`; "error info is not found in resource file" for a number the
// table does not hold.
QString LoadResourceString(unsigned id);

// Fixed texts that are not in the numbered table.
inline const QString kCaptionApp = QStringLiteral("Vantora Ferrolo");
inline const QString kCaptionError = QStringLiteral("Error");
inline const QString kCaptionWarning = QStringLiteral("Warning");
inline const QString kCaptionLogFailed = QStringLiteral("QOR");
inline const QString kTextLogFailed = QStringLiteral("Failed to generate log file!");
inline const QString kTextCanNotOpen = QStringLiteral("Can not open ");
