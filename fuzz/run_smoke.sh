#!/usr/bin/env bash
# Runs every fuzz target for a bounded time (60 s each; FUZZ_SECONDS changes it) on a copy of
# the committed corpus and fails on any finding: a crash, a sanitizer report, a broken check of
# the harness, a timeout or running out of memory. Findings are kept under the build folder.
# Usage: fuzz/run_smoke.sh [build folder of the fuzz preset, default build/fuzz]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/fuzz}" && pwd)"
seconds="${FUZZ_SECONDS:-60}"
findings="$build/fuzz-findings"
# The targets hand each input to the codecs as a file: in memory they run many times as often.
if [[ -d /dev/shm && -w /dev/shm ]]; then work="$(mktemp -d -p /dev/shm)"; else work="$(mktemp -d)"; fi
trap 'rm -rf "$work"' EXIT

status=0
for target in ${FUZZ_TARGETS:-targa bitmap gif pcx jpeg png webp mpo jps video}; do
  binary="$build/fuzz/${target}_fuzz"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz smoke: $binary is missing (build the fuzz preset first)" >&2
    exit 2
  fi
  # A copy, so the committed corpus does not grow with every run.
  rm -rf "$findings/$target"
  mkdir -p "$work/$target/corpus" "$findings/$target"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/corpus/"
  log="$findings/$target/log.txt"
  # The targets' scratch files go under the work folder, which goes even after a crash.
  mkdir -p "$work/$target/tmp"
  dictionary=()
  [[ -f "$root/fuzz/$target.dict" ]] && dictionary=(-dict="$root/fuzz/$target.dict")
  if TMPDIR="$work/$target/tmp" "$binary" -max_total_time="$seconds" -max_len=16384 -timeout=2 -rss_limit_mb=2048 \
      "${dictionary[@]}" -artifact_prefix="$findings/$target/" \
      -print_final_stats=1 "$work/$target/corpus" >"$log" 2>&1; then
    echo "fuzz smoke: $target: $(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -1)"
  else
    status=1
    echo "fuzz smoke: $target: FINDING (log and input in $findings/$target)" >&2
    grep -E -A30 'ERROR|fuzz check failed|runtime error' "$log" | head -60 >&2 || tail -40 "$log" >&2
    for input in "$findings/$target"/{crash,timeout,oom,leak,slow-unit}-*; do
      [[ -e "$input" ]] && { echo "--- $input"; od -A x -t x1z "$input" | head -20; } >&2
    done
  fi
done
exit "$status"
