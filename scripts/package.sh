#!/usr/bin/env bash
# Builds (installing what is missing) and makes the Debian package of both programs in
# build/package/; prints the package's path on standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
rm -f build/package/*.deb
cpack --config build/CPackConfig.cmake -G DEB -B build/package >&2
ls build/package/*.deb
