#!/bin/sh
# present_between.sh PROGRAM IMAGE [FRAMES] [RATE] [OPTIONS...]
# The game window under a private Xvfb (software renderer, dummy audio, vsync
# off) with the presentation module at RATE pictures a second (default 240)
# on the emulation thread: the in-between pictures shown against those asked
# (those whose times lie in the frame period), from the run's CYC_PACING_LOG, and
# the module's draw times from its SK2_PERF_LOG. KEEP=FILE keeps a copy of the
# pacing log; DISPLAY_INI adds lines to [Display] ("LinearFilter = 1\n").
exe=$1 image=$2 frames=${3:-600} rate=${4:-240}
shift $(($# < 4 ? $# : 4)) # the rest are the program's own options
[ -x "$exe" ] && [ -f "$image" ] || { echo "usage: $0 PROGRAM IMAGE [FRAMES] [RATE] [OPTIONS...]"; exit 2; }
dir=$(mktemp -d) || exit 2
XVFB_SCREEN=1920x1080x24
. "$(dirname "$0")/xvfb_env.sh"
export KORVANE_REPLAY_RECORD=0
printf '[Display]\nVSync = 0\n%b' "${DISPLAY_INI:-}" >"$dir/config.ini"
CYC_PACING_LOG=$dir/pacing.log SK2_PERF_LOG=$dir/perf.log "$exe" "$image" --hidden --config "$dir/config.ini" \
    --exit-after "$frames" --present-rate "$rate" --emu-thread 1 "$@" >/dev/null 2>"$dir/err.txt"
code=$?
kill $xpid
wait $xpid 2>/dev/null
[ $code -eq 0 ] || { echo "the run ended with $code:"; cat "$dir/err.txt"; rm -rf "$dir"; exit 1; }
# One pacing line per presented frame; each in-between picture shown adds
# " [N at ...]", one left to the next frame " [N later]", one whose time
# passed " [N missed]", the rest cut short by the next frame " [N dropped]";
# each frame's schedule ends with " (shown S of A, dropped D)". The first 60
# frames (start-up) are not counted. A shown picture's time runs from the
# start of its draw (the module's phase and picture, the window's copy) to
# the end of its present.
awk -v rate="$rate" '
  / frame: work / { lines++ }
  lines > 60 {
    frames += gsub(/ frame: work /, "&")
    rest = $0
    while (match(rest, /\(shown [0-9]+ of [0-9]+, dropped [0-9]+\)/)) {
      split(substr(rest, RSTART + 1, RLENGTH - 2), f, /[ ,]+/)
      shown += f[2]; asked += f[4]; dropped += f[6]
      rest = substr(rest, RSTART + RLENGTH)
    }
    rest = $0
    while (match(rest, /\[[0-9]+ at [-+0-9.]+ shown [-+0-9.]+\]/)) {
      split(substr(rest, RSTART + 1, RLENGTH - 2), f, / /)
      took[++pictures] = f[5] - f[3]; total += f[5] - f[3]
      rest = substr(rest, RSTART + RLENGTH)
    }
  }
  END {
    if (asked < 1) { print "in-between pictures: none asked"; exit 1 }
    printf "in-between pictures at %d: frames=%d asked=%d shown=%d (%.1f%%) dropped=%d\n", rate, frames, asked, shown,
           100 * shown / asked, dropped
    # Insertion sort: a few thousand pictures.
    for (i = 2; i <= pictures; i++)
      for (j = i; j > 1 && took[j - 1] > took[j]; j--) { t = took[j]; took[j] = took[j - 1]; took[j - 1] = t }
    if (pictures)
      printf "each shown picture (its draw and present): avg %.2f p50 %.2f p99 %.2f max %.2f ms\n", total / pictures,
             took[int(pictures * 0.5) + 1], took[int(pictures * 0.99) + 1], took[pictures]
  }' "$dir/pacing.log"
tail -n 1 "$dir/perf.log" | sed 's/^/last perf line: /'
[ -n "$KEEP" ] && cp "$dir/pacing.log" "$KEEP"; rm -rf "$dir"
