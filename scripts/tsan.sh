#!/usr/bin/env bash
# The ThreadSanitizer run (scripts/test.sh --tsan): builds the core, ferrolo and the tests of
# support, pack, global and cli into build-tsan/ with clang and -fsanitize=thread, runs every test
# in a process of its own, then an ordinary and a Global run of ferrolo on a generated source.
# A test whose file starts another program (QProcess, the command-line fixture, the external
# archive readers) is left out and named: clang 14's ThreadSanitizer does not follow Qt's clone
# of a child process.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
export CCACHE_BASEDIR="$PWD"
folders=(support pack global cli)

CC=clang CXX=clang++ scripts/configure.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFERROLO_SANITIZE=thread || exit 1
cmake --build build-tsan -j"$(nproc)" --target ferrolo "${folders[@]/#/test_}" || exit 1

export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
export QT_QPA_PLATFORM=offscreen
status=0
ran=0
left_out=0
# A failing test's whole output stays here; the report itself (both accesses, with their
# stacks and threads) is printed whole.
reports=build-tsan/reports
rm -rf "$reports" && mkdir -p "$reports"
starts_a_program() {  # $1 test folder, $2 suite
  local file
  file="$(grep -lE "^(TEST|TEST_F|TEST_P)\($2," "tests/$1"/*.cpp | head -1)"
  [ -n "$file" ] && grep -qE 'QProcess|CliFixture\.h|ArchiveReaders\.h|fork\(' "$file"
}
for folder in "${folders[@]}"; do
  program="build-tsan/tests/test_$folder"
  suite=""
  while IFS= read -r line; do
    if [[ "$line" =~ ^([A-Za-z0-9_/]+)\. ]]; then
      suite="${BASH_REMATCH[1]}"
      continue
    fi
    name="${line%%#*}"
    name="${name// /}"
    [ -n "$name" ] || continue
    base="${suite#*/}"
    if starts_a_program "$folder" "${base%%/*}"; then
      left_out=$((left_out + 1))
      continue
    fi
    ran=$((ran + 1))
    log="$reports/${suite//\//_}.${name//\//_}.log"
    if "$program" --gtest_filter="$suite.$name" >"$log" 2>&1; then
      rm -f "$log"
    else
      echo "tsan: $suite.$name failed (whole output: $log)"
      if grep -q 'WARNING: ThreadSanitizer' "$log"; then
        sed -n '/WARNING: ThreadSanitizer/,/SUMMARY: ThreadSanitizer/p' "$log"
      else
        tail -40 "$log"
      fi
      status=1
    fi
  done < <("$program" --gtest_list_tests)
done
echo "tsan: $ran tests ran, $left_out left out (they start another program)"

source="$(mktemp -d "${TMPDIR:-/tmp}/ferrolo-tsan.XXXXXX")"
trap 'rm -rf "$source"' EXIT
python3 bench/make_dataset.py --preset small --seed 1 "$source/src" >/dev/null
for mode in "" --global; do
  XDG_STATE_HOME="$source/state" XDG_CONFIG_HOME="$source/config" XDG_DATA_HOME="$source/data" \
    build-tsan/src/ferrolo $mode --yes --quiet "$source/src" "$source/out$mode"
  run_status=$?
  # 1 is a run that ended with lines in its pack log; a report of the sanitizer ends it with 66.
  [ "$run_status" -le 1 ] || { echo "tsan: the ${mode:-ordinary} run ended with $run_status"; status=1; }
done
exit "$status"
