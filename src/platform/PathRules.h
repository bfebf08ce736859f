// Every rule on path texts that differs between Windows and POSIX lives here. The rules are
// pure functions of a style, so both variants compile everywhere and tests check the Windows
// answers on Linux too; the defaulted style is the one of the running system.
#pragma once

#include <QString>

enum class PathStyle { Windows, Posix };

PathStyle NativePathStyle();

// '\' on Windows, '/' on POSIX.
QChar PathSeparator(PathStyle style = NativePathStyle());

// parent + separator + name.
QString JoinPath(const QString& parent, const QString& name, PathStyle style = NativePathStyle());

// Index of the last separator of `path`, or -1 when it has none.
int LastSeparatorIndex(const QString& path, PathStyle style = NativePathStyle());

// The part after the last separator (the whole text when there is none).
QString LastPathComponent(const QString& path, PathStyle style = NativePathStyle());

// The folder that holds `path`: the text before its last separator, the separator kept for a
// root ("/", "C:\"). Empty when the path has no separator.
QString ParentFolder(const QString& path, PathStyle style = NativePathStyle());

// The tail that names the source folder in its Global package folder: from its last separator
// (or, when it has none, its last '/') to its end, separator included. Empty when there is no
// such separator after the first character; on POSIX a folder right below the root ("/data")
// still has its name.
QString SourceNameTail(const QString& sourceFolder, PathStyle style = NativePathStyle());

// True for a drive or file-system root: "C:", "C:\" or a share root "\\server\share" on
// Windows; "/" on POSIX.
bool IsFileSystemRoot(const QString& path, PathStyle style = NativePathStyle());

// True when `inner` is `outer` or lies somewhere below it. Both are absolute and clean;
// Windows compares without letter case.
bool IsSameOrInside(const QString& inner, const QString& outer, PathStyle style = NativePathStyle());

// The text that names the disk of a package folder for the free-space query: on Windows the
// path up to and including its first colon (empty when it has none); on POSIX the path itself.
QString PackageDiskOf(const QString& packageFolder, PathStyle style = NativePathStyle());

// A link text from markup or geotags as a path on this system: on POSIX a backslash counts as
// a separator too, so it becomes '/'. On Windows the text is kept.
QString LinkTextToPath(const QString& linkText, PathStyle style = NativePathStyle());
