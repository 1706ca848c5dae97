#!/usr/bin/env bash
# Builds what is needed; starts the desktop program where a display exists, and otherwise turns
# the synthetic sample stereo pair into an anaglyph with orvanel-cli.
set -euo pipefail
cd "$(dirname "$0")"

tools/ensure-packages.sh
[[ -f build/default/CMakeCache.txt ]] || cmake --preset default >/dev/null
cmake --build --preset default --target orvanel-cli sample_pair -j "$(nproc)" >/dev/null

samples="$PWD/build/default/samples"
if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): converting the sample pair" \
    "with orvanel-cli instead of starting the desktop program."
elif cmake --build --preset default --target orvanel -j "$(nproc)" >/dev/null; then
  echo "Starting the desktop program. Sample pair to open: $samples/left.tga and right.tga"
  exec build/default/app/orvanel
else
  echo "The desktop program could not be built: converting the sample pair with orvanel-cli."
fi

mkdir -p out
build/default/cli/orvanel-cli convert build/default/samples/left.tga \
  build/default/samples/right.tga out/sample-anaglyph.tga
echo "Sample pair: $PWD/build/default/samples/left.tga and right.tga"
echo "Anaglyph:    $PWD/out/sample-anaglyph.tga (view it with red/blue glasses)"
