#!/usr/bin/env bash
# Runs orvanel-cli under valgrind's memcheck on one conversion of a stereo pair in each format
# the program reads (made from the build's sample pair with ImageMagick); any memory error or
# leak fails the run. Formats the command line does not handle yet are reported and passed over.
# Usage: fuzz/valgrind_cli.sh [build folder, default build/default]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
samples="$build/samples"
for tool in valgrind convert; do
  command -v "$tool" >/dev/null || { echo "valgrind check: $tool is not installed" >&2; exit 2; }
done
[[ -x "$cli" && -f "$samples/left.tga" ]] || { echo "valgrind check: build $build first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
          --track-fds=no --quiet)
for ext in tga bmp gif pcx; do
  for eye in left right; do
    convert "$samples/$eye.tga" -resize 160x120 "$work/$eye.$ext"
  done
  answer="$("$cli" info "$work/left.$ext" 2>&1 || true)"
  if [[ "$answer" == *"not supported"* ]]; then
    echo "valgrind check: $ext: orvanel-cli does not read it yet, passed over"
    continue
  fi
  depths=(16m 256)
  [[ "$ext" == gif ]] && depths=(256)  # a GIF holds 256 colours at most
  for colors in "${depths[@]}"; do
    "${memcheck[@]}" "$cli" --quiet convert "$work/left.$ext" "$work/right.$ext" \
      "$work/out-$colors.$ext" --colors "$colors"
    echo "valgrind check: $ext ($colors colours): clean"
  done
done
