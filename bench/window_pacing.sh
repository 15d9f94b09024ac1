#!/bin/sh
# window_pacing.sh PROGRAM IMAGE [FRAMES]
# The game window under a private Xvfb (software renderer, dummy audio):
# frames per second of an uncapped run, then the mean present period and the
# 99th-percentile jitter of a paced run from its KORVANE_PACING_LOG.
exe=$1 image=$2 frames=${3:-600}
[ -x "$exe" ] && [ -f "$image" ] || { echo "usage: $0 PROGRAM IMAGE [FRAMES]"; exit 2; }
dir=$(mktemp -d) || exit 2
. "$(dirname "$0")/xvfb_env.sh"
"$exe" "$image" --hidden --uncapped --exit-after "$frames" 2>/dev/null | grep "^window benchmark"
KORVANE_PACING_LOG=$dir/pacing.csv "$exe" "$image" --hidden --exit-after "$frames" >/dev/null 2>&1
kill $xpid
wait $xpid 2>/dev/null
# Lines after the header: frame,counter,last present. Periods between
# presents, in ms; jitter = |period - mean|.
awk -F, 'NR == 1 { f = $2; s = $4; next }
  { if (prev && $3 != prev) { d = ($3 - prev) * 1000 / f; p[n++] = d; sum += d } prev = $3 }
  END {
    if (n < 2) { print "paced run: too few presents"; exit 1 }
    mean = sum / n
    for (i = 0; i < n; i++) { j[i] = p[i] > mean ? p[i] - mean : mean - p[i] }
    # insertion sort is fine for a few thousand values
    for (i = 1; i < n; i++) { v = j[i]; k = i - 1; while (k >= 0 && j[k] > v) { j[k + 1] = j[k]; k-- } j[k + 1] = v }
    printf "paced run: presents=%d mean_period_ms=%.3f target_ms=%.3f p99_jitter_ms=%.3f\n", n, mean, s * 1000, j[int(n * 0.99)]
  }' "$dir/pacing.csv"
rm -rf "$dir"
