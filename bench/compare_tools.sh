#!/usr/bin/env bash
# Times one whole conversion of a 1024 x 768 24-bit Targa pair: orvanel-cli against netpbm's
# ppm3d (on the same pair as PPM files) and ImageMagick's composite -stereo, side by side.
#
#   bench/compare_tools.sh [BUILD_DIR]     (default: build/default; needs orvanel-cli and
#                                           make_stereo_pair built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
pair="$build/tools/make_stereo_pair"
for tool in "$cli" "$pair"; do
  [[ -x "$tool" ]] || { echo "missing $tool: build orvanel-cli and make_stereo_pair first" >&2; exit 1; }
done
for tool in hyperfine ppm3d tgatoppm composite; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/ensure-packages.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$pair" left.tga right.tga 1024 768
tgatoppm left.tga >left.ppm 2>/dev/null
tgatoppm right.tga >right.ppm 2>/dev/null

hyperfine --warmup 5 --min-runs 30 --export-markdown "$work/times.md" \
  -n orvanel-cli "$cli convert left.tga right.tga out.tga --quiet" \
  -n ppm3d "ppm3d left.ppm right.ppm >out.ppm" \
  -n "composite -stereo" "composite -stereo 0 right.tga left.tga out-im.tga"
cat "$work/times.md"
