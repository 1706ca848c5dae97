#!/usr/bin/env bash
# Times a whole conversion of a 4000 x 3000 JPEG pair to a JPEG anaglyph side by side:
# orvanel-cli convert, ffmpeg (the two inputs side by side by hstack, then stereo3d=sbsl:arbg)
# and ImageMagick's composite -stereo, in rounds that run each command in turn, and prints each
# command's median and the median of the rounds' ratios. Give `uptime` with the figures.
#
#   [ROUNDS=n] [SIZE=WxH] [SAMPLING=1x1|2x1|2x2] bench/compare_large_jpeg.sh [BUILD_DIR]
#       BUILD_DIR: default build/default (its cli/orvanel-cli). ROUNDS: default 10.
# The pair is a photograph-like picture (plasma, blurred, with grain) made by ImageMagick at
# quality 92, the right eye shifted by 12 pixels; the inputs stay in the page cache after a
# warm-up run of every command. SAMPLING: the eyes' chroma, 1x1 (4:4:4, what ImageMagick itself
# chooses at that quality; about 5 MB an eye) by default, 2x2 for 4:2:0 as phones write it.
# Most of a large JPEG's decoding is its entropy decoding, which no thread can share: the script
# ends with bench_jpeg's figures for the larger eye (its entropy decoding alone, whole and banded
# decodes, whole and striped encodes) when BUILD_DIR has bench/bench_jpeg.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
rounds="${ROUNDS:-10}"
size="${SIZE:-4000x3000}"
sampling="${SAMPLING:-1x1}"
for tool in "$cli" ffmpeg composite convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
w="${size%x*}"
h="${size#*x}"
convert -size "$((w / 4))x$((h / 4))" plasma:fractal -blur 0x1 -resize "${w}x${h}!" \
  -attenuate 0.3 +noise Gaussian -sampling-factor "$sampling" -quality 92 left.jpg
convert left.jpg -roll +12+0 -sampling-factor "$sampling" -quality 92 right.jpg

commands=(
  "$cli convert left.jpg right.jpg orvanel.jpg"
  "ffmpeg -v error -y -i left.jpg -i right.jpg -filter_complex [0][1]hstack,stereo3d=sbsl:arbg -q:v 2 ffmpeg.jpg"
  "composite -stereo 0 right.jpg left.jpg magick.jpg"
)
names=(orvanel-cli ffmpeg imagemagick)

# Seconds of one run of a command (no shell around it).
run() {
  local start end
  start=$(date +%s%N)
  $1 >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=6; ($end - $start) / 1000000000" | bc
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for c in "${commands[@]}"; do $c >/dev/null 2>&1; done  # warm-up
declare -A times ratios
for ((r = 0; r < rounds; ++r)); do
  declare -a t=()
  for i in "${!commands[@]}"; do
    t[$i]=$(run "${commands[$i]}")
    times[$i]+="${t[$i]} "
  done
  ratios[1]+="$(echo "scale=6; ${t[1]} / ${t[0]}" | bc) "
  ratios[2]+="$(echo "scale=6; ${t[2]} / ${t[0]}" | bc) "
done
echo "$size JPEG pair to a JPEG anaglyph, $rounds rounds ($(uptime | sed 's/.*load/load/'))"
for i in "${!commands[@]}"; do
  printf "  %-12s median %.3f s\n" "${names[$i]}" "$(tr ' ' '\n' <<<"${times[$i]}" | grep . | median)"
done
for i in 1 2; do
  printf "  %-12s / orvanel-cli: %.2f (median of the rounds' ratios)\n" "${names[$i]}" \
    "$(tr ' ' '\n' <<<"${ratios[$i]}" | grep . | median)"
done
if [[ -x "$build/bench/bench_jpeg" ]]; then
  larger=left.jpg
  [[ $(stat -c %s right.jpg) -gt $(stat -c %s left.jpg) ]] && larger=right.jpg
  echo "where the larger eye's time goes ($larger, $(stat -c %s $larger) bytes):"
  ORVANEL_BENCH_JPEG="$work/$larger" "$build/bench/bench_jpeg" --benchmark_min_time=0.3 2>/dev/null |
    grep '^BM_'
fi
