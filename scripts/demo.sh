#!/usr/bin/env bash
# Builds (installing what is missing), then opens the desktop program with the bundled sample,
# examples/Plant, and a fresh package location in its fields (unless folders are remembered
# from an earlier run). Without a display it says so and packs the sample with the
# command-line program instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

package="$(mktemp -d "${TMPDIR:-/tmp}/ferrolo-demo.XXXXXX")/package"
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
