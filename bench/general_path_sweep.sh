#!/bin/sh
# bench/general_path_sweep.sh BUILD_DIR [FRAMES]
# Every cartridge image the build assembles from fixtures/ and every public
# test ROM (the CMake cache's CYC_SHARED_DIR/testroms, or TESTROMS) run on
# the general path and with every shortcut, frame by frame, through the
# frame-rate benchmarks' check: FRAMES frames each (default 600), LONG_FRAMES
# (default 3000) for the demo and AccuracyCoin. An image with a benchmark of
# its own runs its translated code; any other runs interpreted. One line per
# image as it ends: identical, the first frame that differs and what differs, or not
# run (an image the benchmarks cannot load, e.g. the disk system's). JOBS
# images at a time (default 4). Exit code 1 when one differs.
set -u
mode=all
if [ "${1:-}" = --one ]; then
  mode=one
  shift
fi
build=${1:?usage: general_path_sweep.sh BUILD_DIR [FRAMES]}
frames=${2:-600}
long=${LONG_FRAMES:-3000}
jobs=${JOBS:-4}
bin=$build/bin
if [ ! -x "$bin/cyc-demo-bench" ]; then
  echo "no $bin/cyc-demo-bench: build the benchmarks first" >&2
  exit 1
fi
if [ -z "${TESTROMS:-}" ]; then
  shared=$(sed -n 's/^CYC_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
  TESTROMS=${shared:-.}/testroms
fi

# The benchmark whose translated code is the image's, else the demo's.
bench_for() {
  case $1 in
  */fixtures/demo.nes) echo "$bin/cyc-demo-bench $long" ;;
  */AccuracyCoin/AccuracyCoin.nes) echo "$bin/cyc-acccoin-bench $long" ;;
  */instr_test-v5/all_instrs.nes) echo "$bin/cyc-allinstrs-bench $frames" ;;
  */fixtures/mmc3_split.nes) echo "$bin/cyc-mmc3-split-bench $frames" ;;
  *) echo "$bin/cyc-demo-bench $frames" ;;
  esac
}

one() {
  set -- "$1" $(bench_for "$1")
  [ -x "$2" ] || set -- "$1" "$bin/cyc-demo-bench" "$3"
  out=$("$2" "$1" "$3" check 2>&1)
  line=$(printf '%s\n' "$out" | grep -m1 '^general path and every shortcut')
  name=${1#"$build"/}
  name=${name#"$TESTROMS"/}
  case $line in
  *identical*) printf '%-52s %s\n' "$name" "identical over $3 frames (${line##*\(}" ;;
  *differ*) printf '%-52s DIFFERS %s\n' "$name" "${line#*differ }" ;;
  *) printf '%-52s NOT RUN %s\n' "$name" "$(printf '%s\n' "$out" | tail -n 1)" ;;
  esac
}

if [ "$mode" = one ]; then
  one "$3"
  exit 0
fi

{
  ls "$build"/fixtures/*.nes
  [ -d "$TESTROMS" ] && find "$TESTROMS" -name '*.nes' | sort
} | xargs -P "$jobs" -I{} env TESTROMS="$TESTROMS" LONG_FRAMES="$long" sh "$0" --one "$build" "$frames" {} |
  awk '{ print; fflush() } / DIFFERS / { bad = 1 } END { exit bad }'
