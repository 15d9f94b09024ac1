# Sourced by the window benchmarks: a private Xvfb on a display it picks
# (screen $XVFB_SCREEN, default 1280x720x24) with its pid in xpid, and the
# environment of a window run in the folder $dir (software renderer, dummy
# audio, no launcher, the program's files in $dir).
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x720x24}" -nolisten tcp 3>"$dir/display" 2>/dev/null &
xpid=$!
n=0
while [ ! -s "$dir/display" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
# The software renderer's window surface goes to the X server as an image
# (SDL_FRAMEBUFFER_ACCELERATION=0), not through Mesa's software OpenGL.
export DISPLAY=:$(head -n 1 "$dir/display") SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
export APPIMAGE=$dir/program.AppImage KORVANE_NO_LAUNCHER=1 KORVANE_REPLAY_DIR=$dir/replays
