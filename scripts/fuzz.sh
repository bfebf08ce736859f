#!/usr/bin/env bash
# Runs every fuzz target of fuzz/ for SECONDS (default 60) each, after replaying its corpus in
# fuzz/corpus/<target>/. Builds build-sanitize/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer) when it is not there. What a run finds is saved under
# build-sanitize/fuzz/findings/; an input that found a fault belongs in the corpus for good
# once the fault is mended.
# --seed N makes the run repeat the same inputs in the same order; --runs N ends each target
# after N inputs (SECONDS stays the bound), so that a slower or a faster machine tries the very
# same inputs: the test run uses both, so that what it finds is found again on any machine.
#   scripts/fuzz.sh [--build BUILD_DIR] [--only fuzz_TARGET] [--seed N] [--runs N] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-sanitize
only=""
seed=0
runs=-1
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build_dir="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    [0-9]*) seconds="$1"; shift ;;
    *) echo "usage: scripts/fuzz.sh [--build BUILD_DIR] [--only fuzz_TARGET] [--seed N] [--runs N] [SECONDS]" >&2; exit 64 ;;
  esac
done

if [ ! -d "$build_dir/fuzz" ]; then
  export CCACHE_BASEDIR="$PWD"
  CC=clang CXX=clang++ scripts/configure.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERROLO_SANITIZE=address,undefined -DFERROLO_BUILD_FUZZ=ON
  cmake --build "$build_dir" -j"$(nproc)"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "$build_dir"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  [ -z "$only" ] || [ "$name" = "$only" ] || continue
  corpus="fuzz/corpus/${name#fuzz_}"
  findings="$build_dir/fuzz/findings/${name#fuzz_}"
  # A counted run starts from the corpus alone, as on a fresh machine.
  [ "$runs" -lt 0 ] || rm -rf "$findings/new"
  mkdir -p "$findings/new"
  echo "== $name: $corpus replayed, then $seconds s$([ "$runs" -lt 0 ] || echo " or $runs inputs")"
  # libFuzzer writes what it learns into the first folder only: the corpus in the repository
  # stays as it is. The replay-only build ignores the options and the empty folder.
  if ! "$target" -max_total_time="$seconds" -runs="$runs" -seed="$seed" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$findings/new" "$corpus"; then
    echo "fuzz.sh: $name found a fault; the input is in $findings/" >&2
    status=1
  fi
done
exit "$status"
