#!/usr/bin/env bash
# Whole-process times of a stereo film to an anaglyph film: orvanel-cli video against ffmpeg's
# stereo3d filter with the same encoder settings (libx264, --preset fast, --crf 20), in rounds
# that run both in turn; the same on 4 processors (taskset) against the film's length; and the
# peak memory of a 10 s and a 60 s film, which must not grow with the length. Give `uptime`
# with the figures.
#
#   [ROUNDS=n] [SECONDS_LONG=30] bench/compare_video.sh [BUILD_DIR]
#       BUILD_DIR: default build/default (its cli/orvanel-cli). ROUNDS: default 5.
# The films are 1920 x 1080 side by side (two 960 x 1080 views of testsrc2, the right one
# mirrored), 30 frames a second, with an AAC tone, made by ffmpeg with libx264 at the start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
cli="$build/cli/orvanel-cli"
rounds="${ROUNDS:-5}"
long="${SECONDS_LONG:-30}"
for tool in "$cli" ffmpeg taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

film() {  # film SECONDS NAME
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=960x1080:rate=30:duration=$1" \
    -f lavfi -i "sine=frequency=440:duration=$1" \
    -filter_complex "[0:v]split[a][b];[b]hflip[r];[a][r]hstack[v]" -map "[v]" -map 1:a \
    -c:v libx264 -preset fast -crf 20 -c:a aac "$2"
}
film "$long" long.mkv
film 10 short.mkv
film 60 sixty.mkv

ours() { echo "$cli video $1 $2 --layout sbsl --mode arcd --preset fast --crf 20 -q"; }
theirs() { echo "ffmpeg -v error -y -i $1 -vf stereo3d=sbsl:arcd -c:v libx264 -preset fast -crf 20 -c:a copy $2"; }
# "seconds peak_kB" of one run.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  cat "$work/time.txt"
}
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

$(ours long.mkv o.mkv) && $(theirs long.mkv f.mkv)  # warm-up
o_times="" f_times="" ratios="" four=""
for ((r = 0; r < rounds; ++r)); do
  read -r o _ < <(measure $(ours long.mkv o.mkv))
  read -r f _ < <(measure $(theirs long.mkv f.mkv))
  read -r q _ < <(measure taskset -c 0-3 $(ours long.mkv o.mkv))
  o_times+="$o " f_times+="$f " four+="$q "
  ratios+="$(echo "scale=6; $f / $o" | bc) "
done
echo "1920x1080 side by side, ${long} s at 30 fps, libx264 fast crf 20, $rounds rounds ($(uptime | sed 's/.*load/load/'))"
printf "  orvanel-cli video        median %.2f s\n" "$(tr ' ' '\n' <<<"$o_times" | grep . | median)"
printf "  ffmpeg stereo3d          median %.2f s\n" "$(tr ' ' '\n' <<<"$f_times" | grep . | median)"
printf "  ffmpeg / orvanel-cli     %.2f (median of the rounds' ratios)\n" "$(tr ' ' '\n' <<<"$ratios" | grep . | median)"
q="$(tr ' ' '\n' <<<"$four" | grep . | median)"
printf "  on 4 processors          median %.2f s: %.2f x real time\n" "$q" "$(echo "scale=4; $long / $q" | bc)"
for f in short.mkv sixty.mkv; do
  peaks=""
  for ((r = 0; r < 3; ++r)); do
    read -r _ m < <(measure $(ours $f o.mkv))
    peaks+="$m "
  done
  printf "  peak memory %-9s     median %d MB\n" "$f" "$(( $(tr ' ' '\n' <<<"$peaks" | grep . | median | cut -d. -f1) / 1024 ))"
done
