#!/usr/bin/env bash
# What the benchmarks need beyond scripts/install-deps.sh: libarchive and libzip, the two zip
# writers that bench/zip_bench.sh compares ours with. The project's build and CI need neither;
# bench/zipbench leaves out a writer whose library is missing.
set -euo pipefail
if command -v apt-get >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y libarchive-dev libzip-dev pkg-config
else
  echo "bench/install-deps.sh: install the development files of libarchive and libzip by hand" >&2
  exit 1
fi
