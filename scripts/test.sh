#!/usr/bin/env bash
# Builds (installing what is missing) and runs every test:
#   1. the Qt 6 build in build/ and its tests (the slow ones, labelled "slow", last);
#   2. the Debian package made from that build, unpacked into a scratch root and run from there;
#   3. the Windows check: every source file compiled with the MinGW-w64 cross compiler;
#   4. a Qt 5.15 build in build-qt5/ and its tests.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests() {
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)" -LE slow
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)" -L slow --no-tests=ignore
}

step() { echo; echo "== $* ($(date +%T))"; }

step "Qt 6 build and tests"
scripts/build.sh
grep -q libQt6Core < <(ldd build/src/ferrolo) \
  || { echo "test.sh: build/ is not a Qt 6 build (see FERROLO_QT in its cache)" >&2; exit 1; }
run_tests build

step "Debian package"
package="$(scripts/package.sh)"
scripts/check-package.sh "$package"

step "Windows check"
scripts/check-windows.sh

step "Qt 5.15 build and tests"
scripts/configure.sh build-qt5 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROLO_QT=5
cmake --build build-qt5 -j"$(nproc)"
run_tests build-qt5
step "All tests passed"
