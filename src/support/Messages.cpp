#include "support/Messages.h"

#include <QHash>

namespace {

const QHash<unsigned, QString>& MessageTable()
{
    static const QHash<unsigned, QString> table = {
        {IDS_ABOUTBOX, QStringLiteral("&About Vantora Ferrolo...")},
        {IDS_NO_VANTORA_DATA, QStringLiteral("No Vantora data found, please re-select a source folder!")},
        {IDS_NOT_ENOUGH_SPACE, QStringLiteral("There is not enough space for packing in this disk, please re-select a package folder!")},
        {IDS_SELECT_SOURCE_FIRST, QStringLiteral("Please select a source Vantora data folder firstly.")},
        {IDS_SELECT_PACKAGE, QStringLiteral("Please select a package folder.")},
        {IDS_SELECT_VALID_SOURCE, QStringLiteral("Please select a valid Vantora folder.")},
        {IDS_SELECT_VALID_PACKAGE, QStringLiteral("Please select a valid package folder.")},
        {IDS_DELETE_PACKAGE_FAILED, QStringLiteral("Failed to delete the previous package folder, please try again!")},
        {IDS_CREATE_PACKAGE_FAILED, QStringLiteral("Failed to create a package folder!")},
        {IDS_COPY_DATA_FAILED, QStringLiteral("Failed to copy Vantora data to package folder!")},
        {IDS_CREATE_SHARED_DATA_FAILED, QStringLiteral("Failed to create a shared data folder!")},
        {IDS_PACKAGE_GENERATED, QStringLiteral("The package is generated successfully at ")},
        {IDS_PACKING_ERRORS, QStringLiteral("There are some errors during packing!")},
        {IDS_PACKAGE_PATH_INVALID, QStringLiteral("The package path is not valid!")},
        {IDS_PACKAGE_PATH_NOT_FOUND, QStringLiteral("The package path can not be found!")},
        {IDS_PACKAGE_NOT_EMPTY, QStringLiteral("The package folder is not empty!\nAre you sure to remove all current files in this folder?")},
        {IDS_BROWSE_SOURCE_TITLE, QStringLiteral("Please select the source Vantora folder.")},
        {IDS_BROWSE_PACKAGE_TITLE, QStringLiteral("Please select the package folder.")},
        {IDS_CONFIRM_DELETE, QStringLiteral("Are you sure you want to permanently delete all current files in this folder?")},
        {IDS_WARN_FIND_FAILED, QStringLiteral("Warning: failed to find ")},
        {IDS_WARN_EXTRACT_GUID, QStringLiteral("Warning: failed to extract the GUID in ")},
        {IDS_WARN_ACCESS, QStringLiteral("Warning: failed to access to ")},
        {IDS_WARN_COPY, QStringLiteral("Warning: failed to copy ")},
        {IDS_ERR_OPEN, QStringLiteral("Error: failed to open ")},
        {IDS_ERR_FIND_LINKED_FILE, QStringLiteral("Error: failed to find the linked file: ")},
        {IDS_ERR_COPY, QStringLiteral("Error: failed to copy ")},
        {IDS_ERR_SAVE, QStringLiteral("Error: failed to save ")},
        {IDS_WARN_LOADMARKS, QStringLiteral("Warning: failed to set the LoadMarks flag in ")},
        {IDS_LOG_SAVED_AT, QStringLiteral("Pack log was saved at: ")},
        {IDS_WARN_OPEN, QStringLiteral("Warning: failed to open ")},
        {IDS_SITEMAP_HTM_MISSING, QStringLiteral("File SiteMap.htm not found in the source folder. This file must not be deleted or renamed.")},
        {IDS_WARN_NO_COORDINATE_SYSTEM, QStringLiteral("Warning: Can not find coordinate system element in ")},
        {IDS_SITEMAP_PNG_MISSING, QStringLiteral("File SiteMap.png not found in the source folder. This file must not be deleted or renamed.")},
        {IDS_PACKAGE_IS_ROOT, QStringLiteral("The package folder can not be the root of a drive or file system, please re-select a package folder!")},
        {IDS_PACKAGE_OVERLAPS_SOURCE, QStringLiteral("The package folder can not be the source folder, lie inside it or contain it, please re-select a package folder!")},
        {IDS_FOLDER_CONTENT, QStringLiteral("It holds %1 and %2.")},
        {IDS_FOLDER_CONTENT_SITES, QStringLiteral("It holds %1 and %2, among them %3.")},
        {IDS_PACKED_BY_ANOTHER_RUN, QStringLiteral("%1 is being packed by another run.")},
        {IDS_PACKAGE_NOT_REMOVED, QStringLiteral("The package folder could not be removed completely!")},
        {IDS_FOLDER_NOT_LOCKABLE, QStringLiteral("%1 can not be locked for this run.")},
        {IDS_EARLIER_PARTLY_DELETED, QStringLiteral("The earlier package was partly deleted: %1 files remain")},
        {IDS_EARLIER_NOT_PUT_BACK, QStringLiteral("The earlier package could not be put back completely; what did not go back is in %1")},
        {IDS_ARCHIVE_NOT_FROM_SOURCE, QStringLiteral("%1 already exists and was not made from this source folder. Do you want to replace it?")},
        {IDS_WARN_CHECKSUM_LIST_REPLACED, QStringLiteral("Warning: the source's checksum list is replaced by the package's own: ")},
        {IDS_ASIDE_NOT_LEFT_BY_RUN, QStringLiteral("%1 lies beside the package folder, but no run of yours left it there: it is neither moved nor deleted.\nDo you want to go on?")},
        {IDS_FOREIGN_SITES, QStringLiteral("%1 holds Vantora sites that are not an earlier package of %2.\nAre you sure you want to delete them?")},
    };
    return table;
}

} // namespace

QString LoadResourceString(unsigned id)
{
    // value() returns a copy and, unlike operator[] on a non-const hash, adds no row for an
    // unknown number. The fallback holds no placeholder, so values that a caller passes to arg()
    // do not show up in it.
    return MessageTable().value(id, QStringLiteral("error info is not found in resource file"));
}
