#!/usr/bin/env bash
# What --align adds to the conversion of a 4000 x 3000 pair, on 4 processors: the conversion with
# alignment against the same conversion without it (--crop keeps it on the whole-picture road),
# and against align_yardstick, the same job written as plain OpenCV calls.
#
#   bench/compare_align.sh [BUILD_DIR]     (default build/default; needs hyperfine)
set -euo pipefail
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_align" --write "$work"
cli="$(realpath "$build")/cli/orvanel-cli"
yardstick="$(realpath "$build")/bench/align_yardstick"
cd "$work"
taskset -c 0-3 hyperfine --warmup 2 --runs 10 \
  "$cli convert left.bmp right.bmp plain.bmp --crop -q" \
  "$cli convert left.bmp right.bmp aligned.bmp --align -q" \
  "$yardstick left.bmp right.bmp yl.bmp yr.bmp"
