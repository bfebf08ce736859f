#!/usr/bin/env bash
# Times the archive writers on three data sets: Ferrolo's own zip writer (WritePackageArchive),
# the QuaZip writer it replaced (kept in bench/zipbench for this), libarchive and libzip (when
# bench/install-deps.sh installed them), and zip -r for reference.
#
#   bench/zip_bench.sh [small|stored|big|all]      (default all)
#
#   small   10,000 files of 4 KiB (XML-like text, deflated) in 100 folders
#   stored  2,000 .jpg files of 256 KiB (incompressible, stored) in 20 folders
#   big     one 2 GiB file of incompressible bytes under an unknown extension
#
# Environment: BUILD_DIR (default build-zipbench), REPS (default 3), DATA_DIR (default
# bench/data/zipbench; the big set needs 2 GiB there and as much again for each archive),
# KEEP_DATA=1 keeps the big data set for the next run (it is removed by default).
#
# Prints per writer the median wall-clock seconds of REPS warm-cache runs, every run, the
# median CPU seconds (user + system; the fairer figure on a loaded machine), the archive size,
# the peak RSS and whether unzip -t accepts the archive.

set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

sets=${1:-all}
case "$sets" in
  small|stored|big) ;;
  all) sets="small stored big" ;;
  -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: bench/zip_bench.sh [small|stored|big|all]" >&2; exit 64 ;;
esac
BUILD_DIR=${BUILD_DIR:-build-zipbench}
REPS=${REPS:-3}
DATA_DIR=${DATA_DIR:-$root/bench/data/zipbench}
note() { echo "zip_bench: $*" >&2; }

for tool in zip unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { note "$tool is missing (scripts/install-deps.sh installs it)"; exit 2; }
done

cmake -S bench/zipbench -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build "$BUILD_DIR" --target zipbench -j"$(nproc)" >/dev/null || { note "build failed"; exit 2; }
zipbench="$BUILD_DIR/zipbench"
# The writers this zipbench was built with, from its usage line.
read -r -a writers <<<"$("$zipbench" 2>&1 | sed -n 's/.*writers: *//p') zip"

make_small() {
  python3 - "$1" <<'PY'
import os, random, sys
random.seed(1)
root = sys.argv[1]
for folder in range(100):
    path = os.path.join(root, 'Site%03d' % folder)
    os.makedirs(path, exist_ok=True)
    for index in range(100):
        lines, size = [], 0
        while size < 4096:
            line = '<Tile x="%d" y="%d" level="%d" name="t%05d"/>\r\n' % (
                random.randrange(100000), random.randrange(100000), random.randrange(12), index)
            lines.append(line)
            size += len(line)
        with open(os.path.join(path, 'tile%03d.xml' % index), 'w') as out:
            out.write(''.join(lines)[:4096])
PY
}

make_stored() {
  python3 - "$1" <<'PY'
import hashlib, os, sys
root = sys.argv[1]
for folder in range(20):
    path = os.path.join(root, 'Site%02d' % folder)
    os.makedirs(path, exist_ok=True)
    for index in range(100):
        with open(os.path.join(path, 'pano_%03d.jpg' % index), 'wb') as out:
            out.write(hashlib.shake_256(b'%d/%d' % (folder, index)).digest(256 * 1024))
PY
}

make_big() {
  mkdir -p "$1" && head -c $((2 << 30)) /dev/urandom >"$1/scan.bin"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

work=$(mktemp -d "${DATA_DIR%/*}/zip_bench.XXXXXX" 2>/dev/null || { mkdir -p "${DATA_DIR%/*}" && mktemp -d "${DATA_DIR%/*}/zip_bench.XXXXXX"; })
trap 'rm -rf "$work"' EXIT

for set in $sets; do
  data="$DATA_DIR/$set"
  if [ ! -d "$data" ]; then
    note "generating the $set data set into $data"
    mkdir -p "$data" && "make_$set" "$data" || { note "generation failed"; rm -rf "$data"; exit 2; }
  fi
  cat $(find "$data" -type f) >/dev/null  # warm the cache
  echo "data set $set: $(find "$data" -type f | wc -l) files, $(du -sb "$data" | awk '{ printf "%.1f MiB", $1 / 1048576 }')"
  printf "  %-10s %8s   %-26s %8s %12s %10s  %s\n" writer median "runs (s)" "CPU (s)" "archive" "peak RSS" "unzip -t"
  for writer in "${writers[@]}"; do
    archive="$work/$writer.zip"
    runs=""
    cpus=""
    for rep in $(seq 1 "$REPS"); do
      rm -f "$archive"
      sync
      start=$EPOCHREALTIME
      case $writer in
        zip) /usr/bin/time -f '%M %U %S' -o "$work/rss" bash -c 'cd "$1" && zip -r -q "$2" .' _ "$data" "$archive" ;;
        *) /usr/bin/time -f '%M %U %S' -o "$work/rss" "$zipbench" "$writer" "$data" "$archive" >/dev/null ;;
      esac
      status=$?
      end=$EPOCHREALTIME
      [ "$status" -eq 0 ] || note "$writer exited with $status"
      runs+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
      cpus+="$(awk '{ printf "%.2f", $2 + $3 }' "$work/rss") "
    done
    tested=$(unzip -tq "$archive" >/dev/null 2>&1 && echo ok || echo FAILED)
    printf "  %-10s %8s   %-26s %8s %12s %10s  %s\n" "$writer" "$(echo $runs | tr ' ' '\n' | median)" "${runs% }" \
      "$(echo $cpus | tr ' ' '\n' | median)" "$(stat -c %s "$archive" 2>/dev/null)" \
      "$(awk '{ printf "%.1f MiB", $1 / 1024 }' "$work/rss")" "$tested"
    rm -f "$archive"
  done
  if [ "$set" = big ] && [ "${KEEP_DATA:-0}" != 1 ]; then rm -rf "$data"; fi
done
