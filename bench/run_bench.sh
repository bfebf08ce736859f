#!/usr/bin/env bash
# Times the two ferrolo commands against cp and zip on one synthetic source folder.
#
#   bench/run_bench.sh [tiny|medium|small|large|many|bigtile|names8k|names50k|bigmarkup]
#                                                                  (default medium)
#
# Presets: medium about 1.1k files, 64 MiB; small about 10.4k files of 4 KiB; large about 10.4k
# files, 1 GB; many about 100k small files; bigtile one site with one 2 GiB tile; names8k and
# names50k one markup linking 8,000 or 50,000 files all named photo.jpg (the numbering of names
# in the shared data folder); bigmarkup one site whose markup.xml is 200 MB (peak memory).
# Environment: BUILD_DIR (default build), REPS (repetitions, default 3), SEED (default 1),
# ROWS (the rows to time, default all: "ordinary checksums dry repack repack-1pc repack-all
# repack-full global cp cp+sync cp-P4+sync cp-kept cp-kept+sync zip0-kept+sync floor cp+zip-n+rm
# zip zip-ferrolo zip-libarchive zip-libzip verify-zpk unzip-t verify-sums sha256sum-c").
#
# Builds ferrolo if needed, generates the data set once into bench/data/<preset> (kept there and
# reused while preset, seed and generator stay the same), then times in one run, REPS times each:
#   ordinary     ferrolo --yes SRC PKG
#   checksums    ferrolo --yes --checksums SRC PKG
#   dry          ferrolo --dry-run --yes SRC PKG
#   repack       ferrolo --yes RSRC RPKG into the package an earlier run of RSRC made there, with
#                nothing changed (RSRC: a copy of SRC made once, untimed, that the next rows
#                touch; the first earlier package is made by an untimed run)
#   repack-1pc   the same after 1 % of RSRC's files were touched (every hundredth, untimed)
#   repack-all   the same after every file of RSRC was touched
#   repack-full  ferrolo --yes --full RSRC RPKG: the re-pack that copies everything anew
#   global       ferrolo --global --yes SRC LOC
#   cp           cp -r SRC DST
#   cp+sync      cp -r SRC DST && sync -f DST  (the runs flush what they made before it counts)
#   cp-P4+sync   the top entries of SRC copied by cp -r four at a time (xargs -P4), then sync -f DST
#   cp-kept      cp of exactly the files the Global copy keeps (a file list made once, untimed)
#   cp-kept+sync cp-kept && sync -f DST  (the Global run flushes its archive before it counts)
#   zip0-kept+sync  zip -0 of the kept files (zip -@ reads the list), then sync -f ARCH
#   floor        bench/floor_probe: the set's layout written from memory on four threads, then
#                syncfs (the disk's floor: no source read, nothing decided; the layout is listed
#                once, untimed, by bench/list_layout.py; the probe is built with cc)
#   cp+zip-n+rm  cp -r SRC DST && zip -r -q -n .jpg:.png:.dat ARCH DST && rm -r DST
#   zip          zip -r -q ARCH SRC
#   zip-ferrolo, zip-libarchive, zip-libzip
#                bench/zipbench WRITER SRC ARCH: the source folder as one archive by our zip
#                writer, libarchive's and libzip's, the same entries stored by the same rule and
#                the rest deflated (built into build-zipbench; libarchive and libzip only where
#                bench/install-deps.sh installed them, the row left out otherwise)
#   verify-zpk   ferrolo --verify ZPK         (ZPK made once by an untimed Global run)
#   unzip-t      unzip -tq ZPK
#   verify-sums  ferrolo --verify PKG         (PKG made once by an untimed run with --checksums)
#   sha256sum-c  sha256sum -c SHA256SUMS in PKG
# and prints the medians, ratios, archive sizes, ferrolo's CPU seconds and peak RSS (also
# against the largest markup.xml of the source) and the bytes it wrote
# (the kernel's count of file-system output, /usr/bin/time's "File system outputs" x 512). The table is also written
# to bench/results/<preset>-<date>.txt. Outputs are removed between repetitions, outside the
# timing. Caches are not dropped: every timed run is a warm-cache run.
#
# A command that fails is reported in the table (its exit statuses), never fatal: the other rows
# still run.

set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

preset=${1:-medium}
case "$preset" in
  tiny|medium|small|large|many|bigtile|names8k|names50k|bigmarkup) ;;
  -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: bench/run_bench.sh [tiny|medium|small|large|many|bigtile|names8k|names50k|bigmarkup]" >&2; exit 64 ;;
esac
BUILD_DIR=${BUILD_DIR:-build}
REPS=${REPS:-3}
SEED=${SEED:-1}
case "$REPS" in ''|*[!0-9]*|0) echo "REPS must be a positive number" >&2; exit 64 ;; esac

note() { echo "run_bench: $*" >&2; }

for tool in zip unzip /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { note "$tool is missing (scripts/install-deps.sh installs it)"; exit 2; }
done

# --- build: the same configuration as scripts/build.sh, but only the ferrolo target -----------
ferrolo="$root/$BUILD_DIR/src/ferrolo"
[[ "$BUILD_DIR" = /* ]] && ferrolo="$BUILD_DIR/src/ferrolo"
build_note=""
if scripts/install-deps.sh &&
   cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
   cmake --build "$BUILD_DIR" --target ferrolo -j"$(nproc)" >"${TMPDIR:-/tmp}/run_bench-build.$$.log" 2>&1; then
  rm -f "${TMPDIR:-/tmp}/run_bench-build.$$.log"
else
  build_note="build FAILED (log: ${TMPDIR:-/tmp}/run_bench-build.$$.log)"
  if [ -x "$ferrolo" ]; then build_note+="; timing the binary that was there"; fi
  note "$build_note"
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null)
revision=$(git rev-parse --short HEAD 2>/dev/null)
[ -n "$(git status --porcelain -- src 2>/dev/null)" ] && revision+=" (src has uncommitted changes)"

# --- data set ----------------------------------------------------------------------------------
data="$root/bench/data/$preset"
stamp="$root/bench/data/$preset.params"
params="preset=$preset seed=$SEED generator=$(sha1sum bench/make_dataset.py | cut -c1-12)"
if [ ! -d "$data" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$params" ]; then
  rm -rf "$data" "$stamp"
  mkdir -p "$root/bench/data"
  note "generating the $preset data set into bench/data/$preset"
  python3 bench/make_dataset.py --preset "$preset" --seed "$SEED" "$data" || { note "data set generation failed"; exit 2; }
  echo "$params" >"$stamp"
fi
src_files=$(find "$data" -type f | wc -l)
src_bytes=$(du -sb "$data" | cut -f1)
largest_markup=$(find "$data" -name markup.xml -printf '%s\n' | sort -n | tail -n1)

# --- scratch space: on the data's file system, so cp and ferrolo copy within one disk -----------
work=$(mktemp -d "$root/bench/data/run-$preset.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg-data" "$work/xdg-config" "$work/logs"
# ferrolo reads the markup store and writes its remembered folders here, not in the user's home.
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config" XDG_STATE_HOME="$work/xdg-state" QT_QPA_PLATFORM=offscreen

name=$(basename "$data")
pkg="$work/pkg"          # ordinary package folder
rsrc="$work/rsrc"        # the re-pack rows' source, a copy of the data set they touch
rpkg="$work/rpkg"        # the re-pack rows' package folder, kept between their runs
loc="$work/loc"          # Global package location; the archive is $loc/Archive/$name.zpk
dst="$work/copy"         # cp target
arch_n="$work/copy.zip"  # zip -n of the copy
arch="$work/src.zip"     # plain zip of the source

clean() { rm -rf "$pkg" "$loc" "$dst" "$arch_n" "$arch"; }

all_rows="ordinary checksums dry repack repack-1pc repack-all repack-full global cp cp+sync cp-P4+sync cp-kept cp-kept+sync zip0-kept+sync floor cp+zip-n+rm zip zip-ferrolo zip-libarchive zip-libzip verify-zpk unzip-t verify-sums sha256sum-c"
read -r -a rows <<<"${ROWS:-$all_rows}"
for row in "${rows[@]}"; do
  case " $all_rows " in *" $row "*) ;; *) echo "ROWS: unknown row $row (rows: $all_rows)" >&2; exit 64 ;; esac
done
wanted() { case " ${rows[*]} " in *" $1 "*) return 0 ;; esac; return 1; }
drop_row() { local kept=() r; for r in "${rows[@]}"; do [ "$r" = "$1" ] || kept+=("$r"); done; rows=("${kept[@]}"); }

# The files the Global copy keeps, by its rules (letter case ignored; the path tests look at the
# whole path): no .xslt, .css, .js; no folder whose name ends in "images"; no *1024.png or
# *1024.jpg below a path with "rgb_"; no .png below "img_"; no .dat below "_256." or "_128.".
kept="$work/kept.list"
( cd "$data" && python3 - "$data" <<'PY'
import os, sys
root = sys.argv[1]
out = sys.stdout.buffer
for folder, subfolders, files in os.walk(".", followlinks=True):
    subfolders[:] = [d for d in subfolders if not d.lower().endswith("images")]
    for name in files:
        rel = os.path.join(folder, name)[2:]
        path = (root + "/" + rel).lower()
        low = name.lower()
        if low.endswith((".xslt", ".css", ".js")):
            continue
        if "rgb_" in path and low.endswith(("1024.png", "1024.jpg")):
            continue
        if "img_" in path and low.endswith(".png"):
            continue
        if low.endswith(".dat") and ("_256." in path or "_128." in path):
            continue
        out.write(os.fsencode(rel) + b"\0")
PY
) >"$kept" || { note "listing the kept files failed"; exit 2; }
kept_files=$(tr -cd '\0' <"$kept" | wc -c)
# zip -@ takes one name a line.
kept_lines="$work/kept.lines"
tr '\0' '\n' <"$kept" >"$kept_lines"
layout="$work/layout.txt"
floor_probe="$work/floor_probe"
if wanted floor; then
  { cc -O2 -pthread -o "$floor_probe" bench/floor_probe.c && python3 bench/list_layout.py "$data" "$layout"; } ||
    { note "the floor probe did not build or list the layout: the floor row is left out"; drop_row floor; }
fi
declare -A times statuses rss_max written_max cpus
declare -A size

# run_timed ROW COMMAND...: runs once under /usr/bin/time -v; appends seconds, status and peak RSS.
run_timed() {
  local row=$1; shift
  local timefile="$work/time.txt" log="$work/logs/$row.$rep.log" start end status
  # A re-pack row times a run into the package that the run before it left.
  case $row in repack*) ;; *) clean ;; esac
  sync
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$timefile" "$@" </dev/null >"$log" 2>&1
  status=$?
  end=$EPOCHREALTIME
  times[$row]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
  cpus[$row]+="$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$timefile") "
  statuses[$row]+="$status "
  local kb
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$timefile")
  # Only runs that packed count: a refusal says nothing about the memory a run needs.
  if [ "$status" -eq 0 ] && [ -n "$kb" ] && [ "$kb" -gt "${rss_max[$row]:-0}" ]; then rss_max[$row]=$kb; fi
  local blocks
  blocks=$(sed -n 's/.*File system outputs: //p' "$timefile")
  if [ "$status" -eq 0 ] && [ -n "$blocks" ] && [ "$blocks" -gt "${written_max[$row]:-0}" ]; then written_max[$row]=$blocks; fi
  [ "$status" -eq 0 ] || note "$row (repetition $rep) exited with $status; see the log below"
  [ "$status" -eq 0 ] || tail -n 5 "$log" | sed 's/^/    /' >&2
}

# The Global command writes SWLocation.xml into the source folder when it has none yet. One
# untimed Global run does that first, so that every timed run sees the same source folder.
if [ ! -f "$data/SWLocation.xml" ] && [ -x "$ferrolo" ]; then
  note "untimed Global run to write SWLocation.xml into the source folder"
  "$ferrolo" --global --yes "$data" "$loc" </dev/null >"$work/logs/warmup.log" 2>&1 ||
    note "warm-up Global run exited with $?"
  clean
fi
# The packages the check rows read, made once and kept apart from what clean removes.
verify_zpk="$work/verify.zpk"
verify_pkg="$work/verify-pkg"
if wanted verify-zpk || wanted unzip-t; then
  "$ferrolo" --global --yes "$data" "$work/verify-loc" </dev/null >"$work/logs/verify-zpk.log" 2>&1
  mv "$work/verify-loc/Archive/$name.zpk" "$verify_zpk" 2>/dev/null || note "no archive for the check rows"
  rm -rf "$work/verify-loc"
fi
if wanted verify-sums || wanted sha256sum-c; then
  "$ferrolo" --yes --checksums "$data" "$verify_pkg" </dev/null >"$work/logs/verify-pkg.log" 2>&1
  [ -f "$verify_pkg/SHA256SUMS" ] || note "no checksum list for the check rows"
fi

# The zip-* rows: the writers bench/zipbench was built with, from its usage line; a row whose
# writer is missing is left out.
zip_writers=""
if wanted zip-ferrolo || wanted zip-libarchive || wanted zip-libzip; then
  zipbench="$root/build-zipbench/zipbench"
  if cmake -S bench/zipbench -B build-zipbench -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
     cmake --build build-zipbench --target zipbench -j"$(nproc)" >/dev/null 2>&1; then
    zip_writers=$("$zipbench" 2>&1 | sed -n 's/.*writers: *//p')
  else
    note "bench/zipbench did not build: the zip-* rows are left out"
  fi
  for row in zip-ferrolo zip-libarchive zip-libzip; do
    if wanted "$row"; then
      case " $zip_writers " in
        *" ${row#zip-} "*) ;;
        *) note "$row: bench/zipbench has no ${row#zip-} writer (bench/install-deps.sh installs it); left out"
           drop_row "$row" ;;
      esac
    fi
  done
fi

# The re-pack rows' source and the first earlier package in their folder, made once, untimed.
if wanted repack || wanted repack-1pc || wanted repack-all || wanted repack-full; then
  cp -a "$data" "$rsrc" && "$ferrolo" --yes "$rsrc" "$rpkg" </dev/null >"$work/logs/repack-first.log" 2>&1 ||
    note "the first package of the re-pack rows failed; see $work/logs/repack-first.log"
fi
# touch_share N: touches every Nth file of the re-pack rows' source (1: all of them).
touch_share() { find "$rsrc" -type f | sort | awk -v n="$1" 'NR % n == 0' | tr '\n' '\0' | xargs -0 -r touch; }

# Read the source once so that the first timed row does not pay for a cold cache.
find "$data" -type f -exec cat {} + >/dev/null

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for rep in $(seq 1 "$REPS"); do
  note "repetition $rep of $REPS"
  if wanted ordinary; then
    run_timed ordinary "$ferrolo" --yes "$data" "$pkg"
    if [ -d "$pkg" ]; then
      size[pkg_files]=$(find "$pkg" -type f | wc -l)
      size[pkg_bytes]=$(du -sb "$pkg" | cut -f1)
    fi
  fi
  wanted checksums && run_timed checksums "$ferrolo" --yes --checksums "$data" "$pkg"
  wanted dry && run_timed dry "$ferrolo" --dry-run --yes "$data" "$pkg"
  wanted repack && run_timed repack "$ferrolo" --yes "$rsrc" "$rpkg"
  if wanted repack-1pc; then touch_share 100; run_timed repack-1pc "$ferrolo" --yes "$rsrc" "$rpkg"; fi
  if wanted repack-all; then touch_share 1; run_timed repack-all "$ferrolo" --yes "$rsrc" "$rpkg"; fi
  wanted repack-full && run_timed repack-full "$ferrolo" --yes --full "$rsrc" "$rpkg"
  if wanted global; then
    run_timed global "$ferrolo" --global --yes "$data" "$loc"
    if [ -f "$loc/Archive/$name.zpk" ]; then
      size[zpk]=$(stat -c %s "$loc/Archive/$name.zpk")
      size[zpk_entries]=$(unzip -Z1 "$loc/Archive/$name.zpk" 2>/dev/null | grep -vc '/$')
      # The fair size comparison: plain zip -r of exactly what the .zpk holds (once, untimed).
      if [ -z "${size[zip_same]:-}" ] && unzip -q "$loc/Archive/$name.zpk" -d "$work/same"; then
        (cd "$work/same" && zip -r -q ../same.zip .) && size[zip_same]=$(stat -c %s "$work/same.zip")
        rm -rf "$work/same" "$work/same.zip"
      fi
    fi
  fi
  wanted cp && run_timed cp cp -r "$data" "$dst"
  wanted cp+sync && run_timed cp+sync bash -c 'cp -r "$1" "$2" && sync -f "$2"' _ "$data" "$dst"
  wanted cp-P4+sync && run_timed cp-P4+sync bash -c 'mkdir "$2" && cd "$1" && find . -mindepth 1 -maxdepth 1 -print0 | xargs -0 -P4 -I{} cp -r {} "$2"/ && sync -f "$2"' \
    _ "$data" "$dst"
  wanted cp-kept && run_timed cp-kept bash -c 'mkdir "$3" && cd "$1" && xargs -0 -a "$2" cp --parents -t "$3"' \
    _ "$data" "$kept" "$dst"
  wanted cp-kept+sync && run_timed cp-kept+sync bash -c 'mkdir "$3" && cd "$1" && xargs -0 -a "$2" cp --parents -t "$3" && sync -f "$3"' \
    _ "$data" "$kept" "$dst"
  wanted zip0-kept+sync && run_timed zip0-kept+sync bash -c 'cd "$1" && zip -0 -q "$3" -@ <"$2" && sync -f "$3"' \
    _ "$data" "$kept_lines" "$arch"
  wanted floor && run_timed floor "$floor_probe" "$layout" "$dst"
  if wanted cp+zip-n+rm; then
    run_timed cp+zip-n+rm bash -c 'cd "$1" && cp -r "$2" copy && zip -r -q -n .jpg:.png:.dat copy.zip copy && rm -r copy' \
      _ "$work" "$data"
    [ -f "$arch_n" ] && size[zip_n]=$(stat -c %s "$arch_n")
  fi
  if wanted zip; then
    run_timed zip bash -c 'cd "$(dirname "$2")" && zip -r -q "$1" "$(basename "$2")"' _ "$arch" "$data"
    [ -f "$arch" ] && size[zip]=$(stat -c %s "$arch")
  fi
  for row in zip-ferrolo zip-libarchive zip-libzip; do
    if wanted "$row"; then
      run_timed "$row" "$zipbench" "${row#zip-}" "$data" "$arch"
      [ -f "$arch" ] && size[$row]=$(stat -c %s "$arch")
    fi
  done
  wanted verify-zpk && run_timed verify-zpk "$ferrolo" --verify "$verify_zpk"
  wanted unzip-t && run_timed unzip-t unzip -tq "$verify_zpk"
  wanted verify-sums && run_timed verify-sums "$ferrolo" --verify "$verify_pkg"
  wanted sha256sum-c && run_timed sha256sum-c bash -c 'cd "$1" && sha256sum -c --quiet SHA256SUMS' _ "$verify_pkg"
done
clean
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report ------------------------------------------------------------------------------------
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
all_ok() { local s; for s in ${statuses[$1]}; do [ "$s" -eq 0 ] || return 1; done; }
declare -A med
for row in "${rows[@]}"; do med[$row]=$(echo "${times[$row]}" | median); done

# ratio NAME A B...: A divided by the sum of B..., or n/a when any of them failed.
ratio() {
  local label=$1 a=$2; shift 2
  local sum=0 b
  for b in "$a" "$@"; do wanted "$b" || return 0; done
  for b in "$@"; do
    all_ok "$b" || { printf '  %-34s n/a (%s failed)\n' "$label" "$b"; return; }
    sum=$(awk -v s="$sum" -v x="${med[$b]}" 'BEGIN { print s + x }')
  done
  all_ok "$a" || { printf '  %-34s n/a (%s failed)\n' "$label" "$a"; return; }
  awk -v l="$label" -v a="${med[$a]}" -v s="$sum" 'BEGIN { if (s > 0) printf "  %-34s %.2f\n", l, a / s; else printf "  %-34s n/a\n", l }'
}
mib() { [ -n "${1:-}" ] && awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }' || echo "-"; }

report() {
  echo "Vantora Ferrolo benchmark, preset $preset, $(date '+%Y-%m-%d %H:%M')"
  echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)," \
       "$(awk '/MemTotal/ { printf "%.1f GiB RAM", $2 / 1048576 }' /proc/meminfo)," \
       "file system $(df -PT "$data" | awk 'NR == 2 { print $2 }')"
  echo "load average (1, 5, 15 min): before $load_before, after $load_after"
  echo "ferrolo: $ferrolo, build type ${build_type:-unknown}, revision ${revision:-unknown}"
  [ -n "$build_note" ] && echo "note: $build_note"
  echo "data set: bench/data/$preset, seed $SEED: $src_files files, $(mib "$src_bytes")"
  echo "repetitions: $REPS, median wall-clock seconds; warm cache (nothing dropped between runs)"
  echo
  local width=$((8 * REPS > 12 ? 8 * REPS : 12))
  printf "  %-14s %9s   %-${width}s %8s   %s\n" row median "all runs (s)" "CPU (s)" "exit statuses"
  for row in "${rows[@]}"; do
    printf "  %-14s %9s   %-${width}s %8s   %s\n" "$row" "${med[$row]:--}" "${times[$row]% }" \
      "$(echo "${cpus[$row]}" | median)" "${statuses[$row]% }"
  done
  echo
  echo "  ordinary     = ferrolo --yes SRC PKG"
  echo "  checksums    = ferrolo --yes --checksums SRC PKG"
  echo "  dry          = ferrolo --dry-run --yes SRC PKG"
  echo "  repack       = ferrolo --yes RSRC RPKG into its earlier package, nothing changed"
  echo "  repack-1pc   = the same after touching 1 % of RSRC's files"
  echo "  repack-all   = the same after touching every file of RSRC"
  echo "  repack-full  = ferrolo --yes --full RSRC RPKG into its earlier package (copies everything)"
  echo "  global       = ferrolo --global --yes SRC LOC"
  echo "  cp           = cp -r SRC DST"
  echo "  cp+sync      = cp -r SRC DST && sync -f DST"
  echo "  cp-P4+sync   = the top entries of SRC by cp -r, four at a time (xargs -P4), && sync -f DST"
  echo "  cp-kept      = cp --parents of the $kept_files files the Global copy keeps (xargs -0)"
  echo "  cp-kept+sync = cp-kept && sync -f DST"
  echo "  zip0-kept+sync = zip -0 -q ARCH -@ of the kept files && sync -f ARCH"
  echo "  floor        = bench/floor_probe: the layout of SRC written from memory on 4 threads, then syncfs"
  echo "  cp+zip-n+rm  = cp -r SRC DST && zip -r -q -n .jpg:.png:.dat ARCH DST && rm -r DST"
  echo "  zip          = zip -r -q ARCH SRC"
  echo "  zip-WRITER   = bench/zipbench WRITER SRC ARCH (the source folder in one archive by that writer)"
  echo "  verify-zpk   = ferrolo --verify ZPK (the .zpk of one Global run)"
  echo "  unzip-t      = unzip -tq ZPK"
  echo "  verify-sums  = ferrolo --verify PKG (an ordinary package made with --checksums)"
  echo "  sha256sum-c  = sha256sum -c --quiet SHA256SUMS in PKG"
  echo
  echo "ratios of medians:"
  ratio "ordinary / cp" ordinary cp
  ratio "ordinary / (cp + sync -f)" ordinary cp+sync
  ratio "the flush: (cp + sync -f) / cp" cp+sync cp
  ratio "ordinary / (cp -P4 + sync -f)" ordinary cp-P4+sync
  ratio "ordinary / floor" ordinary floor
  ratio "checksums / ordinary" checksums ordinary
  ratio "dry run / ordinary" dry ordinary
  ratio "repack / ordinary" repack ordinary
  ratio "repack-1pc / ordinary" repack-1pc ordinary
  ratio "repack-all / ordinary" repack-all ordinary
  ratio "repack-full / ordinary" repack-full ordinary
  ratio "global / cp of the kept files" global cp-kept
  ratio "global / (cp of the kept + sync -f)" global cp-kept+sync
  ratio "global / (zip -0 of the kept + sync -f)" global zip0-kept+sync
  ratio "global / floor" global floor
  ratio "global / (cp + zip -n + rm)" global cp+zip-n+rm
  ratio "global / zip" global zip
  ratio "zip-libarchive / zip-ferrolo" zip-libarchive zip-ferrolo
  ratio "zip-libzip / zip-ferrolo" zip-libzip zip-ferrolo
  ratio "verify-zpk / unzip -tq" verify-zpk unzip-t
  ratio "verify-sums / sha256sum -c" verify-sums sha256sum-c
  echo
  echo "archives:"
  echo "  ferrolo .zpk (Global):              $(mib "${size[zpk]:-}") (${size[zpk]:--} bytes, ${size[zpk_entries]:--} files)"
  echo "  zip -r -q of the source:            $(mib "${size[zip]:-}") (${size[zip]:--} bytes)"
  echo "  zip -r -q -n ... of the copy:       $(mib "${size[zip_n]:-}") (${size[zip_n]:--} bytes)"
  if [ -n "${size[zpk]:-}" ] && [ -n "${size[zip]:-}" ]; then
    awk -v a="${size[zpk]}" -v b="${size[zip]}" 'BEGIN { printf "  .zpk / zip -r -q of the source:     %.3f (Global leaves 3 of 5 tile kinds out but adds SharedData)\n", a / b }'
  fi
  if [ -n "${size[zpk]:-}" ] && [ -n "${size[zip_same]:-}" ]; then
    awk -v a="${size[zpk]}" -v b="${size[zip_same]}" 'BEGIN { printf "  .zpk / zip -r -q of its own content: %.3f (zip -r: %d bytes)\n", a / b, b }'
  fi
  for row in zip-ferrolo zip-libarchive zip-libzip; do
    wanted "$row" && printf '  %-35s %s (%s bytes)\n' "$row of the source:" "$(mib "${size[$row]:-}")" "${size[$row]:--}"
  done
  echo "  ordinary package folder:            ${size[pkg_files]:--} files, $(mib "${size[pkg_bytes]:-}")"
  echo
  echo "peak RSS (/usr/bin/time -v, largest of the runs that exited 0):"
  for row in ordinary dry global zip-ferrolo zip-libarchive zip-libzip; do
    wanted "$row" || continue
    printf '  %-14s %s\n' "$row" "$( [ -n "${rss_max[$row]:-}" ] && awk -v k="${rss_max[$row]}" -v m="${largest_markup:-0}" \
      'BEGIN { printf "%.1f MiB (%d kB)", k / 1024, k; if (m > 1048576) printf " = %.2f x the largest markup.xml (%.1f MiB)", k * 1024 / m, m / 1048576 }' || echo -)"
  done
  echo
  echo "bytes written (file-system output, largest of the runs that exited 0):"
  for row in ordinary global; do
    wanted "$row" || continue
    [ -n "${written_max[$row]:-}" ] || { printf '  %-14s -\n' "$row"; continue; }
    printf '  %-14s %s' "$row" "$(mib $((written_max[$row] * 512)))"
    if [ "$row" = global ] && [ -n "${size[zpk]:-}" ]; then
      awk -v w="${written_max[$row]}" -v z="${size[zpk]}" 'BEGIN { printf " = %.3f x the .zpk", w * 512 / z }'
    fi
    if [ "$row" = ordinary ] && [ -n "${size[pkg_bytes]:-}" ]; then
      awk -v w="${written_max[$row]}" -v z="${size[pkg_bytes]}" 'BEGIN { printf " = %.3f x the package folder", w * 512 / z }'
    fi
    echo
  done
}

mkdir -p bench/results
result="bench/results/$preset-$(date '+%Y-%m-%d-%H%M%S').txt"
report | tee "$result"
echo
echo "written to $result"
