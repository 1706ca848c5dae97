#!/usr/bin/env bash
# Times whole conversions of a 24-bit Targa pair side by side: orvanel-cli, the I/O floor
# (bench/io_floor.cpp: reads both inputs and writes an output of the same size, nothing else),
# netpbm's ppm3d (on the same pair as PPM files) and ImageMagick's composite -stereo, each on a
# fresh output and on an existing one, and prints medians, 90th percentiles and ratios.
#
#   [ROUNDS=n] [RUNS=n] [SIZE=WxH] bench/compare_tools.sh [BUILD_DIR]
#       BUILD_DIR: default build/default; needs orvanel-cli, io_floor and make_stereo_pair.
#       SIZE: the pair's size, default 1024x768. RUNS (default 10) runs of every command a round.
#   bench/compare_tools.sh --sizes [BUILD_DIR]
#       orvanel-cli and the floor from 64 x 64 to 1024 x 8192: time per pixel, to see a cliff.
#   [PAIRS=n] bench/compare_tools.sh --batch [BUILD_DIR]
#       a batch of PAIRS (default 200) 640 x 480 pairs: orvanel-cli batch with its default
#       --jobs (the processors it may use: run the script under `taskset -c 0,1` for two),
#       with --jobs 1, and a shell loop of ppm3d over the same pairs as PPM files.
# A Release build (or -DORVANEL_STATIC_CLI=ON) links orvanel-cli's picture libraries from their
# archives, as shipped; one linked to all of them as shared objects starts more slowly.
#
# What keeps the comparison fair:
# - "fresh": --prepare removes the output before each run. "existing": the output of the run
#   before is still there and is replaced, as when a conversion is repeated.
# - No shell around any command (hyperfine -N). ppm3d writes to its standard output, which
#   hyperfine's --output sends into out.ppm (the other commands write nothing there).
# - The inputs come from the page cache (warm-up runs), and the outputs go to it.
# - Paired by rounds: every round runs all commands in turn, and each ratio is the median of the
#   rounds' ratios, so that a change of load on the machine weighs on each alike. The medians and
#   90th percentiles of the commands pool all rounds. Give `uptime` with the figures.
set -euo pipefail
mode=compare
if [[ "${1:-}" == --sizes || "${1:-}" == --batch ]]; then
  mode="${1#--}"
  shift
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
floor="$build/bench/io_floor"
pair="$build/tools/make_stereo_pair"
for tool in "$cli" "$floor" "$pair"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build orvanel-cli, io_floor and make_stereo_pair first" >&2; exit 1; }
done
for tool in hyperfine ppm3d tgatoppm composite; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/ensure-packages.sh installs it)" >&2; exit 1; }
done
if ldd "$cli" 2>/dev/null | grep -q libturbojpeg; then
  echo "note: $cli loads the picture libraries as shared objects (see ORVANEL_STATIC_CLI)"
fi
# Full paths: without a shell, hyperfine runs the commands as given.
ppm3d="$(command -v ppm3d)"
composite="$(command -v composite)"
rounds="${ROUNDS:-10}"
runs="${RUNS:-10}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# stats FILE...: hyperfine JSON exports (one a round, the same commands in each) to lines of
# "name<TAB>median<TAB>p90<TAB>round medians..." in seconds.
stats() {
  awk '
    function sortTimes(a, n,   i, j, v) {
      for (i = 2; i <= n; ++i) { v = a[i]; for (j = i - 1; j > 0 && a[j] > v; --j) a[j + 1] = a[j]; a[j + 1] = v }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    FNR == 1 { ++round }
    /"command":/ { sub(/.*"command": "/, ""); sub(/",$/, ""); name = $0; if (!(name in seen)) { seen[name] = 1; order[++names] = name } }
    /"times":/ { inTimes = 1; n = 0; next }
    inTimes && /\]/ {
      inTimes = 0; sortTimes(t, n); roundMedian[name, round] = median(t, n)
      for (i = 1; i <= n; ++i) all[name, ++count[name]] = t[i]
      next
    }
    inTimes { gsub(/[ ,]/, ""); t[++n] = $0 + 0 }
    END {
      for (k = 1; k <= names; ++k) {
        c = order[k]; m = count[c]
        for (i = 1; i <= m; ++i) p[i] = all[c, i]
        sortTimes(p, m)
        line = c "\t" median(p, m) "\t" p[int(0.9 * m + 0.999999)]
        for (r = 1; r <= round; ++r) line = line "\t" roundMedian[c, r]
        print line
      }
    }' "$@"
}

# ratio STATS A B: the median over the rounds of A's round median / B's.
ratio() {
  awk -F'\t' -v a="$2" -v b="$3" '
    $1 == a { for (i = 4; i <= NF; ++i) x[i] = $i; n = NF }
    $1 == b { for (i = 4; i <= NF; ++i) y[i] = $i }
    END {
      for (i = 4; i <= n; ++i) r[i - 3] = x[i] / y[i]
      m = n - 3
      for (i = 2; i <= m; ++i) { v = r[i]; for (j = i - 1; j > 0 && r[j] > v; --j) r[j + 1] = r[j]; r[j + 1] = v }
      printf "%.3f", m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
    }' "$1"
}

make_pair() {
  "$pair" left.tga right.tga "$1" "$2"
  tgatoppm left.tga >left.ppm 2>/dev/null
  tgatoppm right.tga >right.ppm 2>/dev/null
}

if [[ "$mode" == batch ]]; then
  pairs="${PAIRS:-200}"
  mkdir L R P A
  make_pair 640 480
  for ((i = 0; i < pairs; ++i)); do
    n="$(printf %04d "$i")"
    cp left.tga "L/L$n.tga"
    cp right.tga "R/R$n.tga"
    cp left.ppm "P/L$n.ppm"
    cp right.ppm "P/R$n.ppm"
  done
  # Each run starts from an empty output folder, the loop as a script of its own.
  printf '%s\n' 'for f in P/L*.ppm; do n="${f#P/L}"; "$1" "$f" "P/R$n" >"A/G$n"; done' >loop.sh
  for ((round = 1; round <= rounds; ++round)); do
    echo "round $round of $rounds" >&2
    hyperfine -N --warmup 1 --runs "$runs" --export-json "batch-$round.json" \
      --prepare 'find A -type f -delete' \
      -n "orvanel-cli batch" "$cli batch L/L*.tga R/R*.tga A/G*.tga --quiet" \
      -n "orvanel-cli batch --jobs 1" "$cli batch L/L*.tga R/R*.tga A/G*.tga --quiet --jobs 1" \
      -n "ppm3d loop" "bash loop.sh $ppm3d" >>hyperfine.log 2>&1
  done
  stats batch-*.json >batch.tsv
  echo "$pairs pairs of 640x480, $(nproc) processors, $rounds rounds of $runs runs, $(uptime)"
  printf '%-28s %10s %10s\n' command "median ms" "p90 ms"
  awk -F'\t' '{ printf "%-28s %10.1f %10.1f\n", $1, 1000 * $2, 1000 * $3 }' batch.tsv
  echo "paired ratios: ppm3d loop / orvanel-cli batch $(ratio batch.tsv "ppm3d loop" "orvanel-cli batch")" \
    "(target at least 20), --jobs 1 / default $(ratio batch.tsv "orvanel-cli batch --jobs 1" "orvanel-cli batch")" \
    "(at least 6)"
  exit 0
fi

if [[ "$mode" == sizes ]]; then
  printf '%-12s %12s %12s %14s %14s %8s\n' size "cli ms" "floor ms" "cli ns/pixel" "floor ns/px" ratio
  for size in 64x64 128x128 256x256 320x240 512x512 640x480 640x545 640x546 800x600 1024x768 \
    1024x1024 1024x2048 1024x4096 1024x8192; do
    w="${size%x*}"
    h="${size#*x}"
    make_pair "$w" "$h"
    for ((round = 1; round <= rounds; ++round)); do
      hyperfine -N --warmup 3 --runs "$runs" --export-json "size-$round.json" \
        -n cli "$cli convert left.tga right.tga out.tga --quiet" \
        -n floor "$floor left.tga right.tga out-floor.tga" >/dev/null 2>&1
    done
    stats size-*.json >size.tsv
    awk -F'\t' -v size="$size" -v pixels=$((w * h)) -v r="$(ratio size.tsv cli floor)" '
      $1 == "cli" { c = $2 } $1 == "floor" { f = $2 }
      END { printf "%-12s %12.3f %12.3f %14.2f %14.2f %8s\n", size, 1000 * c, 1000 * f, 1e9 * c / pixels, 1e9 * f / pixels, r }' size.tsv
    rm -f size-*.json
  done
  exit 0
fi

size="${SIZE:-1024x768}"
make_pair "${size%x*}" "${size#*x}"
# Each tool once, to see that it writes its picture.
"$cli" convert left.tga right.tga out.tga --quiet
"$floor" left.tga right.tga out-floor.tga
"$ppm3d" left.ppm right.ppm >out.ppm
"$composite" -stereo 0 right.tga left.tga out-im.tga
for out in out.tga out-floor.tga out.ppm out-im.tga; do
  [[ -s "$out" ]] || { echo "no $out was written" >&2; exit 1; }
done

for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  hyperfine -N --warmup 3 --runs "$runs" --output ./out.ppm --export-json "round-$round.json" \
    --prepare 'rm -f new.tga' -n "orvanel-cli fresh" "$cli convert left.tga right.tga new.tga --quiet" \
    --prepare 'rm -f new-floor.tga' -n "floor fresh" "$floor left.tga right.tga new-floor.tga" \
    --prepare 'rm -f out.ppm' -n "ppm3d fresh" "$ppm3d left.ppm right.ppm" \
    --prepare 'rm -f new-im.tga' -n "composite fresh" "$composite -stereo 0 right.tga left.tga new-im.tga" \
    --prepare 'true' -n "orvanel-cli existing" "$cli convert left.tga right.tga out.tga --quiet" \
    --prepare 'true' -n "floor existing" "$floor left.tga right.tga out-floor.tga" \
    --prepare 'true' -n "ppm3d existing" "$ppm3d left.ppm right.ppm" \
    --prepare 'true' -n "composite existing" "$composite -stereo 0 right.tga left.tga out-im.tga" \
    >>hyperfine.log 2>&1
done
stats round-*.json >all.tsv

echo "$size pair, $rounds rounds of $runs runs, $(uptime)"
printf '%-22s %10s %10s %9s\n' command "median ms" "p90 ms" "p90/med"
awk -F'\t' '{ printf "%-22s %10.3f %10.3f %9.2f\n", $1, 1000 * $2, 1000 * $3, $3 / $2 }' all.tsv
echo "paired ratios (median of the rounds' ratios of medians):"
for kind in fresh existing; do
  echo "  $kind: orvanel-cli / ppm3d $(ratio all.tsv "orvanel-cli $kind" "ppm3d $kind") (target at most 0.333)," \
    "/ floor $(ratio all.tsv "orvanel-cli $kind" "floor $kind") (at most 1.3)," \
    "/ composite $(ratio all.tsv "orvanel-cli $kind" "composite $kind") (at most 0.1)"
done
echo "  orvanel-cli existing / fresh $(ratio all.tsv "orvanel-cli existing" "orvanel-cli fresh") (at most 1.1);" \
  "floor existing / fresh $(ratio all.tsv "floor existing" "floor fresh")"
