#!/bin/sh
# launcher_boot.sh LAUNCHER_SHELL_RUN [RUNS]
# The launcher window under a private Xvfb with Mesa's software OpenGL:
# milliseconds from run_window's entry to the first presented frame
# (zel:first_swap, best and median of RUNS), then the CPU time of 300 idle
# frames (a 301-frame run less a 1-frame run, user + system).
exe=$1 runs=${2:-5}
[ -x "$exe" ] || { echo "usage: $0 LAUNCHER_SHELL_RUN [RUNS]"; exit 2; }
dir=$(mktemp -d) || exit 2
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
xpid=$!
n=0
while [ ! -s "$dir/display" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
export DISPLAY=:$(head -n 1 "$dir/display") SDL_AUDIODRIVER=dummy
unset PYX_SCRIPT PYX_FORCE_SCALE PYX_FORCE_USABLE_BOUNDS VANTRY_NETPLAY_LAUNCH

i=0
while [ $i -lt "$runs" ]; do
  PYX_BOOT_TIMING=1 PYX_SMOKE_FRAMES=1 "$exe" nes --settings "$dir/config.ini" 2>&1 >/dev/null |
    awk '/zel:first_swap/ { print $6 }' >>"$dir/first_swap"
  i=$((i + 1))
done
sort -n "$dir/first_swap" | awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "launcher boot: no zel:first_swap line"; exit 1 }
  printf "launcher boot: runs=%d first_swap_ms best=%.1f median=%.1f\n", NR, v[1], v[int((NR + 1) / 2)] }'

# CPU seconds of one run: user + system of the child, from the shell's times.
cpu() {
  sh -c 'PYX_SMOKE_FRAMES=$1 "$0" nes --settings "$2" >/dev/null 2>&1; times' "$exe" "$1" "$dir/config.ini" |
    tail -n 1 | awk '{ split($1, u, "m"); split($2, s, "m"); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
one=$(cpu 1)
many=$(cpu 301)
awk -v a="$one" -v b="$many" 'BEGIN {
  d = b - a; if (d < 0) d = 0
  printf "launcher idle: 300 frames cpu_s=%.3f per_frame_ms=%.3f (run of 301 %.3f s, run of 1 %.3f s)\n", d, d * 1000 / 300, b, a }'

kill $xpid
wait $xpid 2>/dev/null
rm -rf "$dir"
