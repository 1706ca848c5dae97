#!/usr/bin/env bash
# Builds a preset (default: "default"; "asan" for AddressSanitizer and UBSan) and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"

tools/ensure-packages.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(( $(nproc) * 2 ))"
