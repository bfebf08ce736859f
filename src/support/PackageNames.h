// The names of the files a run writes into a package, and the marks of the temporary names it
// gives files on their way to their own, so that a clean-up, a check or a verdict recognises
// each by the same spelling as the step that made it.
#pragma once

// The pack log, at the top of the package folder (beside the archive's folder in a Global run);
// also the marker of a package under construction.
inline constexpr char kPackLogName[] = "PackLog.txt";

// The list of content digests, at the top of the package folder.
inline constexpr char kChecksumListName[] = "SHA256SUMS";

// The folder that gathers the linked files of a package.
inline constexpr char kSharedDataName[] = "SharedData";

// Between a file's name and the unique tail of the name of the file that will take its place,
// and of the folders the earlier content of a package is moved aside into.
inline constexpr char kTemporaryNameMark[] = ".ferrolo-";

// Between the archive's name and the unique tail of the name it is written under.
inline constexpr char kPartNameMark[] = ".part-";
