#!/usr/bin/env bash
# Times a whole conversion of a 4000 x 3000 JPEG pair to a PNG anaglyph with farm-bench, paired
# against ImageMagick's composite -stereo and ffmpeg (hstack, then stereo3d=sbsl:arbg), and
# prints the three files' sizes. Give `uptime` with the figures.
#
#   [RUNS=n] [SIZE=WxH] bench/compare_png.sh [BUILD_DIR]     (BUILD_DIR: default build/default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
runs="${RUNS:-7}"
size="${SIZE:-4000x3000}"
for tool in "$cli" farm-bench ffmpeg composite convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
w="${size%x*}"
h="${size#*x}"
# The eyes of compare_large_jpeg.sh: photograph-like, quality 92, 4:4:4, shifted by 12 pixels.
convert -size "$((w / 4))x$((h / 4))" plasma:fractal -blur 0x1 -resize "${w}x${h}!" \
  -attenuate 0.3 +noise Gaussian -sampling-factor 1x1 -quality 92 left.jpg
convert left.jpg -roll +12+0 -sampling-factor 1x1 -quality 92 right.jpg

uptime
echo "== orvanel-cli (A) against ImageMagick (B)"
farm-bench -n "$runs" --vs "composite -stereo 0 right.jpg left.jpg magick.png" -- \
  "$cli" convert left.jpg right.jpg orvanel.png
echo "== orvanel-cli (A) against ffmpeg (B)"
farm-bench -n "$runs" --vs \
  "ffmpeg -v error -y -i left.jpg -i right.jpg -filter_complex [0][1]hstack,stereo3d=sbsl:arbg ffmpeg.png" \
  -- "$cli" convert left.jpg right.jpg orvanel.png
ls -l orvanel.png magick.png ffmpeg.png
