/*
 * Copies one file or a whole folder by one of two routes: a regular file goes straight to
 * CopyFileContent, while a folder has its top level made here and is then handed to CopyTree. Any
 * other kind of source ends in false.
 */
#include "common/CopyFileTo.h"

#include "support/FileSystem.h"
#include "support/TreeCopy.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool CopyFileTo(const NativePath& source, const NativePath& destination, const CStopToken& stop,
                const ProgressReport& progress)
{
    if (source.IsEmpty() || destination.IsEmpty())
        return false;
    const fs::path from = source.Fs();
    std::error_code ec;
    const fs::file_status status = fs::status(from, ec);
    if (fs::is_regular_file(status)) {
        if (stop.Requested() || !CopyFileContent(source, destination))
            return false;
        if (progress)
            progress(quint64(fs::file_size(from, ec)));
        return true;
    }
    if (!fs::is_directory(status))
        return false;
    const fs::path to = destination.Fs();
    std::error_code kindError;
    // Asks for the kind of the entry itself, so a link at a folder's destination counts as no
    // folder and ends the copy instead of being followed.
    const fs::file_type existing = fs::symlink_status(to, kindError).type();
    if (existing == fs::file_type::not_found)
        fs::create_directory(to, ec);
    else if (existing != fs::file_type::directory)
        return false;
    TreeCopyRules rules;
    rules.progress = progress;
    // With an existing folder ec is still clear from the status call; otherwise it holds the
    // outcome of create_directory.
    return !ec && CopyTree(source, destination, rules, stop) == TreeCopyEnd::Copied;
}
