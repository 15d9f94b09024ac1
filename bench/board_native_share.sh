#!/bin/sh
# bench/board_native_share.sh BUILD_DIR [FRAMES]
# The small boards' translated programs (configure with
# -DCYC_BOARD_PROGRAMS=ON, build the target board-programs), each run
# headless on its own fixture for FRAMES frames (default 600): one line per
# board with the share of the cycles spent in ROM that ran native (native
# cycles against native plus the interpreter's ROM cycles) and whether it
# reaches 99%. Exit code 1 when a board falls short or a program is missing.
set -u
build=${1:?usage: board_native_share.sh BUILD_DIR [FRAMES]}
frames=${2:-600}
set -- "$build"/bin/cyc-board-*
if [ ! -x "$1" ]; then
  echo "no cyc-board-* programs in $build/bin: configure with -DCYC_BOARD_PROGRAMS=ON and build board-programs" >&2
  exit 1
fi
failed=0
# Mappers in numeric order.
for exe in $(for e in "$@"; do echo "${e##*/cyc-board-} $e"; done | sort -n | cut -d' ' -f2); do
  mapper=${exe##*/cyc-board-}
  rom=$build/fixtures/board_$mapper.nes
  report=$("$exe" "$rom" --headless --frames "$frames" 2>&1)
  line=$(printf '%s\n' "$report" | grep -o 'mode=native frames=[0-9]* cycles=[0-9]* native_cycles=[0-9]*' | head -n 1)
  if [ -z "$line" ]; then
    printf 'mapper %-3s no report of a native run\n' "$mapper"
    continue
  fi
  native=${line##*native_cycles=}
  rom_interp=$(printf '%s\n' "$report" | sed -n 's/.*interpreted: ROM \([0-9]*\).*/\1/p' | head -n 1)
  printf '%s %s %s\n' "$mapper" "$native" "${rom_interp:-0}"
done | awk -v frames="$frames" '
  NF == 3 {
    total = $2 + $3
    share = total ? 100 * $2 / total : 0
    verdict = (total && $2 * 100 >= 99 * total) ? "pass" : "FAIL"
    if (verdict == "FAIL") bad = 1
    printf "mapper %-3s native %7.3f%% of %d ROM cycles in %d frames  %s\n", $1, share, total, frames, verdict
    next
  }
  { print; bad = 1 }
  END { exit bad }' || failed=1
exit "$failed"
