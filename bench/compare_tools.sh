#!/usr/bin/env bash
# Times one whole conversion of a 1024 x 768 24-bit Targa pair: orvanel-cli against netpbm's
# ppm3d (on the same pair as PPM files) and ImageMagick's composite -stereo, side by side.
#
#   [ROUNDS=n] bench/compare_tools.sh [BUILD_DIR] [HYPERFINE_OPTION...]
#       BUILD_DIR: default build/default; needs orvanel-cli and make_stereo_pair built there.
#       Further arguments go to hyperfine in place of --runs 40 (runs of each command a round).
# A Release build (or -DORVANEL_STATIC_CLI=ON) links orvanel-cli statically, as shipped; a
# dynamically linked one spends about a millisecond more on every start.
#
# What keeps the comparison fair:
# - Every command writes a new file: --prepare removes all three outputs before each run. A
#   writer that replaces an existing file by renaming a finished temporary over it (as
#   orvanel-cli does, so that a crash never leaves a half-written picture) makes ext4 flush the
#   new data first, which costs milliseconds; no tool pays that here.
# - No shell around any command (hyperfine -N), so none pays for starting one. ppm3d writes the
#   picture to its standard output: hyperfine's --output sends that into out.ppm, a file created
#   for each run like the others' outputs (the other two write nothing there).
# - The inputs come from the page cache (warm-up runs), and the outputs go to it.
# - The commands take turns: ROUNDS (default 5) hyperfine runs of all three, so that a change of
#   load on the machine meanwhile weighs on each alike. The figures pool every run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
shift $(($# > 0 ? 1 : 0))
cli="$build/cli/orvanel-cli"
pair="$build/tools/make_stereo_pair"
for tool in "$cli" "$pair"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build orvanel-cli and make_stereo_pair first" >&2; exit 1; }
done
for tool in hyperfine ppm3d tgatoppm composite; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/ensure-packages.sh installs it)" >&2; exit 1; }
done
if ldd "$cli" 2>/dev/null | grep -q '=>'; then
  echo "note: $cli is dynamically linked (see ORVANEL_STATIC_CLI)"
fi
# Full paths: without a shell, hyperfine runs the commands as given.
ppm3d="$(command -v ppm3d)"
composite="$(command -v composite)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$pair" left.tga right.tga 1024 768
tgatoppm left.tga >left.ppm 2>/dev/null
tgatoppm right.tga >right.ppm 2>/dev/null

# Each tool once, to see that it writes its picture.
"$cli" convert left.tga right.tga out.tga --quiet
"$ppm3d" left.ppm right.ppm >out.ppm
"$composite" -stereo 0 right.tga left.tga out-im.tga
for out in out.tga out.ppm out-im.tga; do
  [[ -s "$out" ]] || { echo "no $out was written" >&2; exit 1; }
done

runs=("$@")
((${#runs[@]} > 0)) || runs=(--runs 40)
rounds="${ROUNDS:-5}"
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  hyperfine -N --warmup 5 --prepare 'rm -f out.tga out.ppm out-im.tga' --output ./out.ppm \
    --export-csv "round-$round.csv" "${runs[@]}" \
    -n orvanel-cli "$cli convert left.tga right.tga out.tga --quiet" \
    -n ppm3d "$ppm3d left.ppm right.ppm" \
    -n "composite -stereo" "$composite -stereo 0 right.tga left.tga out-im.tga" >>hyperfine.log
done
# Each CSV row: command, mean, stddev, median, user, system, min, max (seconds). With --runs all
# rounds have as many runs, so the pooled mean is the mean of the means and the pooled variance
# the mean of (variance + mean^2) less the pooled mean^2.
awk -F, 'FNR > 1 {
  n[$1]++; sum[$1] += $2; square[$1] += $3 * $3 + $2 * $2
  if (!($1 in low) || $7 < low[$1]) low[$1] = $7
}
END {
  split("orvanel-cli,ppm3d,composite -stereo", order, ",")
  for (i = 1; i <= 3; ++i) {
    c = order[i]; mean[c] = sum[c] / n[c]
    sd = sqrt(square[c] / n[c] - mean[c] * mean[c])
    printf "%-18s %7.2f ms +- %5.2f ms  (fastest %.2f ms, %d rounds)\n", c, 1000 * mean[c], 1000 * sd,
           1000 * low[c], n[c]
  }
  printf "orvanel-cli / ppm3d:             %.3f  (target at most 0.333)\n",
         mean["orvanel-cli"] / mean["ppm3d"]
  printf "orvanel-cli / composite -stereo: %.3f  (target at most 0.100)\n",
         mean["orvanel-cli"] / mean["composite -stereo"]
}' round-*.csv
