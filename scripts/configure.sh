#!/usr/bin/env bash
# Configures the CMake build folder BUILD_DIR with the given CMake arguments, compiling through
# ccache when it is there (a second run of the tests then rebuilds in seconds).
#   scripts/configure.sh BUILD_DIR [CMAKE_ARGUMENT...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="$1"
shift
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" "${launcher[@]}" "$@" >/dev/null
