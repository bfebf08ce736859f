#!/usr/bin/env bash
# Compiles every source file of src/ and tests/ that a Windows build builds (all but the unix/
# halves of the folders, see src/CMakeLists.txt) for Windows, with the MinGW-w64 cross compiler,
# as a check of syntax and types: the _WIN32 / Q_OS_WIN branches are compiled, nothing is linked.
# No Qt for Windows can be installed here, so the Qt headers are this machine's Qt 6 headers:
# the compiler defines _WIN32 and the headers take it to mean Q_OS_WIN, so their Windows
# declarations and ours are what is checked; what those headers configure for Linux alone (the
# QT_FEATURE values of qconfig.h) stays as it is. The Windows resources of both programs, as CMake
# makes them, are compiled with windres. A file of src/<folder>/ sees the include root that the
# build gives that folder (build/src/include/<folder>: its layer and the layers below), so an
# include that reaches up the layers fails here too, also in a Windows branch; tests see all.
# BUILD_DIR (default build): the CMake build tree whose generated files are used.
# Usage: scripts/check-windows.sh [FILE.cpp...]   (no files: every source file)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir="${BUILD_DIR:-build}"
scripts/configure.sh "$build_dir"   # brings the generated files up to date

compiler=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres
qt_headers="${QT_HEADERS:-/usr/include/$(gcc -print-multiarch)/qt6}"
quazip_headers="$(ls -d /usr/include/QuaZip-Qt6-*/ | tail -n 1)"

# pugixml, expat, zlib (which QuaZip's headers include), libdeflate, OpenSSL and GoogleTest live in
# /usr/include beside the Linux C library, which must stay out of the search path: their own
# files are linked into a folder of ours.
includes="$(mktemp -d "${TMPDIR:-/tmp}/ferrolo-windows-check.XXXXXX")"
trap 'rm -rf "$includes"' EXIT
ln -s /usr/include/{pugixml.hpp,pugiconfig.hpp,expat.h,expat_external.h,zlib.h,zconf.h,libdeflate.h,gtest} "$includes/"
# OpenSSL keeps its configuration headers in the multiarch folder; both halves go into one.
mkdir "$includes/openssl"
ln -s /usr/include/openssl/* "/usr/include/$(gcc -print-multiarch)/openssl/"* "$includes/openssl/"

flags=(
  -fsyntax-only -std=c++17 -Wall -Wextra -Werror
  # What the Qt 6 CMake targets give a MinGW program, and what our CMake files add.
  -DUNICODE -D_UNICODE -DWIN32 -DMINGW_HAS_SECURE_API=1 -DQT_DISABLE_DEPRECATED_BEFORE=0x050F00
  -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
  -DFERROLO_EXAMPLES_DIR=\"examples\" -DFERROLO_CLI_PATH=\"ferrolo.exe\" -DFERROLO_SOURCE_DIR=\"src\"
  -DFERROLO_WINDOW_PATH=\"vantora-ferrolo.exe\"
  -I"$build_dir/src/generated" -Itests
  # Warnings inside the libraries' headers are theirs, not ours.
  -isystem "$includes" -isystem /usr/include/utf8cpp -isystem "$quazip_headers"
  -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui"
  -isystem "$qt_headers/QtWidgets"
)

# The compiler must see Windows, and Qt must see it too.
printf '#include <QtGlobal>\n#if !defined(_WIN32) || !defined(Q_OS_WIN)\n#error not Windows\n#endif\n' \
  | "$compiler" "${flags[@]}" -x c++ -

if [ $# -gt 0 ]; then
  sources=("$@")
else
  # A folder's unix/ half is never built for Windows; its windows/ half is compiled here.
  mapfile -t sources < <(find src tests -name '*.cpp' -not -path '*/unix/*' | sort)
fi
echo "Compiling ${#sources[@]} source files for Windows (syntax and types)"
failed="$includes/failed"
export compiler failed build_dir
# xargs appends one file to the flags; it is the last argument.
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c '
  file="${!#}"
  root=src
  if [[ "$file" == src/*/* ]]; then
    folder="${file#src/}"
    root="$build_dir/src/include/${folder%%/*}"
  fi
  "$compiler" -I"$root" "$@" 2>&1 || echo "$file" >> "$failed"' _ "${flags[@]}" | sed 's/^/  /' >&2

for program in ferrolo vantora-ferrolo; do
  "$windres" -I"$build_dir/src" "$build_dir/src/$program.rc" -O coff -o "$includes/$program.res" \
    || echo "$build_dir/src/$program.rc" >> "$failed"
done

if [ -s "$failed" ]; then
  echo "Windows check failed for:" >&2
  sed 's/^/  /' "$failed" >&2
  exit 1
fi
echo "Windows check passed: ${#sources[@]} source files and 2 resource files"
