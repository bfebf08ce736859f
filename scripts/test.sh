#!/usr/bin/env bash
# Builds (installing what is missing) and runs the tests.
#   scripts/test.sh          the Qt 6 build in build/ and its tests, outside the slow group: the
#                            quick check before a commit (a few minutes once built)
#   scripts/test.sh --all    what CI runs: the above, then the slow group, the Debian package
#                            check, the Windows check, the Qt 5.15 build and its tests, the
#                            AddressSanitizer + UndefinedBehaviorSanitizer build (clang, with the
#                            fuzz targets) and its tests, every fuzz target's corpus replayed
#                            and fuzzed with 15,000 inputs, and the archives --verify calls sound
#                            read with Python's zipfile and bsdtar
#   scripts/test.sh --tsan   the ThreadSanitizer build of the core, the command-line program and
#                            the tests of support, pack, global and cli, one test per process,
#                            plus an ordinary and a Global run on a generated source
# Its builds (but the ThreadSanitizer one) treat warnings as errors (FERROLO_WERROR). The last
# line is "N passed, S skipped, M failed": the tests and checks that ran, and the tests that
# skipped (under root the permission tests do). CI exports CI=true: a test that would skip for
# a missing tool (python3, unzip, bsdtar) fails then instead.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
mode="${1:-}"
case "$mode" in
  ""|--all|--tsan) ;;
  *) echo "usage: scripts/test.sh [--all | --tsan]" >&2; exit 64 ;;
esac

export CCACHE_BASEDIR="$PWD"
passed=0
skipped=0
failed=0
failures=()

step() { echo; echo "== $* ($(date +%T))"; }

# Runs a command that is one check, counting it.
check() {
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

# Runs ctest with the given arguments and adds its counts (ctest counts a skipped test among
# those that passed); a build that failed counts as one failure.
run_ctest() {
  local log
  log="$(mktemp)"
  ctest --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee "$log"
  local summary
  summary="$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
  local skipping
  skipping="$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$log")"
  rm -f "$log"
  if [ -z "$summary" ]; then
    if ! ctest "$@" -N 2>/dev/null | grep -q 'Total Tests: 0'; then
      failed=$((failed + 1))
      failures+=("ctest $*")
    fi
    return
  fi
  local failing total
  failing="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")"
  total="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")"
  passed=$((passed + total - failing - skipping))
  skipped=$((skipped + skipping))
  failed=$((failed + failing))
  [ "$failing" -eq 0 ] || failures+=("ctest $*")
}

# Configures and builds one build folder, warnings as errors; false when either fails.
build() {
  local folder="$1"
  shift
  scripts/configure.sh "$folder" -DFERROLO_WERROR=ON "$@" && cmake --build "$folder" -j"$(nproc)"
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer, which also holds the fuzz
# targets.
build_sanitized() {
  CC=clang CXX=clang++ build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERROLO_SANITIZE=address,undefined -DFERROLO_BUILD_FUZZ=ON
}

finish() {
  echo
  [ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
  echo "$passed passed, $skipped skipped, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

scripts/install-deps.sh || { echo "test.sh: the dependencies could not be installed" >&2; exit 1; }

if [ "$mode" = "--tsan" ]; then
  step "ThreadSanitizer build and tests"
  scripts/tsan.sh && passed=$((passed + 1)) || { failed=$((failed + 1)); failures+=(tsan); }
  finish
fi

step "Qt 6 build and tests"
if check "Qt 6 build" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  grep -q libQt6Core < <(ldd build/src/ferrolo) \
    || { echo "test.sh: build/ is not a Qt 6 build (see FERROLO_QT in its cache)" >&2; failed=$((failed + 1)); }
  run_ctest --test-dir build -LE slow
fi
[ "$mode" = "--all" ] || finish

step "Slow tests"
run_ctest --test-dir build -L slow --no-tests=ignore

step "Debian package"
check "Debian package" bash -c 'package="$(scripts/package.sh)" && scripts/check-package.sh "$package"'

step "Windows check"
check "Windows check" scripts/check-windows.sh

step "Qt 5.15 build and tests"
if check "Qt 5.15 build" build build-qt5 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROLO_QT=5; then
  run_ctest --test-dir build-qt5 -LE slow
fi

step "Sanitizer build (address, undefined) and tests"
if check "sanitizer build" build_sanitized; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest --test-dir build-sanitize -LE slow

  # A number of inputs rather than a time, so that CI tries the inputs a run here tried.
  step "Fuzz targets: corpus replayed, then 15,000 inputs each (at most 120 seconds)"
  for target in build-sanitize/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    check "$(basename "$target")" scripts/fuzz.sh --build build-sanitize --only "$(basename "$target")" --seed 1 --runs 15000 120
  done
fi

# Every archive that --verify calls sound, in the corpus and among what the verdict's fuzzing
# found, reads alike with Python's zipfile and bsdtar.
step "Archive readers compared"
archive_folders=(fuzz/corpus/package_verdict fuzz/corpus/archive_reader tests/archives/sound
                 tests/archives/damaged)
[ -d build-sanitize/fuzz/findings/package_verdict/new ] \
  && archive_folders+=(build-sanitize/fuzz/findings/package_verdict/new)
check "archive readers compared" tests/archives/compare_readers.py build/src/ferrolo "${archive_folders[@]}"
finish
