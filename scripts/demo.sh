#!/usr/bin/env bash
# Builds (installing what is missing), then opens the desktop program with the bundled sample,
# examples/Plant, and the package location ${TMPDIR:-/tmp}/ferrolo-demo/package in its fields
# (unless folders are remembered from an earlier run). Without a display it says so and packs the sample with the
# command-line program instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
# Only the two programs: the tests are scripts/test.sh's business.
scripts/configure.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target ferrolo vantora-ferrolo

# One package location for every demo run, replaced each time, rather than a new folder per run.
package="${TMPDIR:-/tmp}/ferrolo-demo/package"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening Vantora Ferrolo with examples/Plant and the package location $package"
  exec build/src/vantora-ferrolo examples/Plant "$package"
fi

echo "No display: packing examples/Plant with the command-line program into $package"
status=0
build/src/ferrolo --yes examples/Plant "$package" || status=$?
if [ -d "$package" ]; then
  (cd "$package" && find . | sort)
fi
exit "$status"
