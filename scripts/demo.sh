#!/usr/bin/env bash
# Builds (installing what is missing) and packs the bundled sample, examples/Plant, into a
# fresh package folder with the command-line program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

package="$(mktemp -d "${TMPDIR:-/tmp}/ferrolo-demo.XXXXXX")/package"
echo "Packing examples/Plant into $package"
status=0
build/src/ferrolo --yes examples/Plant "$package" || status=$?
if [ -d "$package" ]; then
  (cd "$package" && find . | sort)
fi
exit "$status"
