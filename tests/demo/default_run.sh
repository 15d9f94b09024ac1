#!/bin/sh
# default_run.sh RUN_SCRIPT BUILD_DIR LOG
# Runs scripts/run without a ROM on an existing build: the demo opens in the
# game window without the launcher (a private Xvfb, stopped by its pid) and, uncapped for 300
# frames, prints the window benchmark of a native run.
run=$1 build=$2 log=$3
dir=$(dirname "$log")
mkdir -p "$dir/program" || exit 2
exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null &
xpid=$!
exec 3>&-
n=0
while [ ! -s "$dir/display" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
[ -s "$dir/display" ] || { kill $xpid; echo "Xvfb did not start"; exit 1; }
display=:$(head -n 1 "$dir/display")
rm -f "$dir/program/config.ini"
DISPLAY=$display SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software APPIMAGE=$dir/program/skarrow2.AppImage \
  KORVANE_REPLAY_DIR=$dir/program/replays KORVANE_NO_LAUNCHER=1 BUILD_DIR=$build "$run" --hidden --uncapped \
  --exit-after 300 > "$log" 2>&1
code=$?
kill $xpid
wait $xpid 2>/dev/null
[ $code -eq 0 ] || { cat "$log"; echo "scripts/run failed"; exit 1; }
grep -q "^window_backend: video_driver=x11 " "$log" || { cat "$log"; echo "no window backend line"; exit 1; }
grep -q "^window benchmark: ppu=[A-Z]* frames=300 .* native_cycles=[1-9]" "$log" ||
    { cat "$log"; echo "no window benchmark of a native 300-frame run"; exit 1; }
grep -q "^native_intervals: cycles=[0-9]* spans=[0-9]*$" "$log" ||
    { cat "$log"; echo "the statistics lines are missing"; exit 1; }
grep "^window benchmark" "$log"
