#!/usr/bin/env bash
# Builds what is needed and turns the synthetic sample stereo pair into an anaglyph.
set -euo pipefail
cd "$(dirname "$0")"

tools/ensure-packages.sh
[[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
cmake --build --preset default --target orvanel-cli sample_pair -j "$(nproc)" >/dev/null

mkdir -p out
build/default/cli/orvanel-cli convert build/default/samples/left.tga \
  build/default/samples/right.tga out/sample-anaglyph.tga
echo "Sample pair: $PWD/build/default/samples/left.tga and right.tga"
echo "Anaglyph:    $PWD/out/sample-anaglyph.tga (view it with red/blue glasses)"
