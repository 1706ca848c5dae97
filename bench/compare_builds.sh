#!/usr/bin/env bash
# Times whole runs of two builds of orvanel-cli against each other, in rounds that run each in
# turn (the ratio taken round by round, so a drifting machine does not move it), with each
# build's median, 90th percentile and largest resident memory:
#   1. a 4000 x 3000 JPEG pair to a JPEG anaglyph,
#   2. a 1024 x 768 Targa pair to a Targa anaglyph,
#   3. a batch of 200 pairs of 640 x 480 Targa pictures with --jobs (the processors).
#
#   [ROUNDS=n] bench/compare_builds.sh NEW_CLI OLD_CLI [PAIR_TOOL]
#       PAIR_TOOL: tools/make_stereo_pair of a build (default: beside NEW_CLI's build).
# Give `uptime` with the figures; the inputs stay in the page cache after a warm-up run.
set -euo pipefail
# The batch's patterns go to the program as they are.
set -f
new="$(realpath "$1")"
old="$(realpath "$2")"
pair="$(realpath "${3:-$(dirname "$new")/../tools/make_stereo_pair}")"
rounds="${ROUNDS:-10}"
for tool in "$new" "$old" "$pair" convert /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Photograph-like eyes (plasma, grain) at quality 92, the right one shifted by 12 pixels.
convert -size 1000x750 plasma:fractal -blur 0x1 -resize '4000x3000!' -attenuate 0.3 \
  +noise Gaussian -quality 92 big_l.jpg
convert big_l.jpg -roll +12+0 -quality 92 big_r.jpg
"$pair" tga_l.tga tga_r.tga 1024 768
mkdir -p batch/L batch/R out
"$pair" batch/L/L000.tga batch/R/R000.tga 640 480
for i in $(seq -w 1 199); do
  cp batch/L/L000.tga "batch/L/L$i.tga"
  cp batch/R/R000.tga "batch/R/R$i.tga"
done

cases=("convert big_l.jpg big_r.jpg big.jpg"
       "convert tga_l.tga tga_r.tga small.tga"
       "batch batch/L/L*.tga batch/R/R*.tga out/G*.tga -q --jobs $(nproc)")
names=("4000x3000 JPEG pair to JPEG" "1024x768 Targa pair" "200 pairs of 640x480, --jobs")

# Seconds and largest resident kilobytes of one run, as "seconds kilobytes".
run() {
  local log="$work/time.log"
  local start end
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$log" "$1" $2 >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(echo "scale=6; ($end - $start) / 1000000000" | bc) $(cat "$log")"
}
quantile() {  # q of the numbers on stdin
  sort -g | awk -v q="$1" '{ a[NR] = $1 } END { i = int(q * (NR - 1) + 0.5) + 1; print a[i] }'
}

echo "$rounds rounds each ($(uptime | sed 's/.*load/load/'))"
for c in "${!cases[@]}"; do
  for program in "$new" "$old"; do run "$program" "${cases[$c]}" >/dev/null; done  # warm-up
  newTimes="" oldTimes="" ratios="" newPeak=0 oldPeak=0
  for ((r = 0; r < rounds; ++r)); do
    read -r tn kn <<<"$(run "$new" "${cases[$c]}")"
    read -r to ko <<<"$(run "$old" "${cases[$c]}")"
    newTimes+="$tn " oldTimes+="$to "
    ratios+="$(echo "scale=6; $tn / $to" | bc) "
    ((kn > newPeak)) && newPeak=$kn
    ((ko > oldPeak)) && oldPeak=$ko
  done
  echo "${names[$c]}:"
  for which in new old; do
    times="${which}Times" peak="${which}Peak"
    printf "  %-4s median %.3f s, p90 %.3f s, max RSS %d MiB\n" "$which" \
      "$(tr ' ' '\n' <<<"${!times}" | grep . | quantile 0.5)" \
      "$(tr ' ' '\n' <<<"${!times}" | grep . | quantile 0.9)" "$((${!peak} / 1024))"
  done
  printf "  new / old: %.2f (median of the rounds' ratios)\n" \
    "$(tr ' ' '\n' <<<"$ratios" | grep . | quantile 0.5)"
done
