#!/bin/sh
# bench/general_path_sweep.sh BUILD_DIR [FRAMES] [WORD...]
# Every cartridge image the build assembles from fixtures/ and every public
# test ROM (the CMake cache's CYC_SHARED_DIR/testroms, or TESTROMS) run on
# the general path and with every shortcut, frame by frame, through the
# frame-rate benchmarks' check: FRAMES frames each (default 600), LONG_FRAMES
# (default 3000) for the demo and AccuracyCoin. An image with a benchmark of
# its own runs its translated code; any other runs interpreted. The WORDs
# (pal, zapper, extra=N, trace, align=N) go to every image's check. The disk build's
# BIOS runs each disk image of the build in the headless disk build, with
# and without KORVANE_GENERAL_PATH=1 (audio off), the frame logs compared
# byte for byte (the words as its options). One line per image as it ends:
# identical, the first frame that differs and what differs, not applicable
# (a word the image cannot take) or not run (an image the benchmarks cannot
# load); then the count of each. JOBS images at a time (default 4). Exit
# code 1 when one differs.
set -u
usage="usage: general_path_sweep.sh BUILD_DIR [FRAMES] [pal] [zapper] [extra=N] [trace] [align=N]"
if [ "${1:-}" = --one ]; then
  build=$2 frames=$3 item=$4
  shift 4
else
  build=${1:?$usage}
  shift
  frames=600
  case ${1:-} in
  '' | *[!0-9]*) ;;
  *) frames=$1 && shift ;;
  esac
  for w in "$@"; do
    case $w in
    pal | zapper | trace) ;;
    extra=*[!0-9]* | extra=) echo "$w: give extra=N, N from 1 to 262" >&2 && exit 2 ;;
    extra=*) [ "${w#extra=}" -ge 1 ] && [ "${w#extra=}" -le 262 ] || { echo "$w: give extra=N, N from 1 to 262" >&2 && exit 2; } ;;
    align=[0-4]) ;;
    align=*) echo "$w: give align=N, N from 0 to 3 (PAL 0 to 4)" >&2 && exit 2 ;;
    *) echo "unknown word $w ($usage)" >&2 && exit 2 ;;
    esac
  done
fi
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
# The BIOS the disk build runs with (game.toml's [fds] bios).
disk_bios=$(sed -n 's/^bios = "\(.*\)"$/\1/p' "$build/fixtures/fds_game.toml" 2>/dev/null)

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

short() {
  n=${1#"$build"/}
  printf '%s\n' "${n#"$TESTROMS"/}"
}

# A disk image in the disk build with its BIOS: the frame logs of the
# general path and of every shortcut, streamed into cmp.
disk() {
  bios=$1 image=$2
  name="$(short "$bios") + ${image##*/}"
  exe=$bin/cyc-fds
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/cyc-sweep-XXXXXX") || exit 1
  traced=
  set --
  for w in $words; do
    case $w in
    pal) set -- "$@" --region pal ;;
    extra=*) set -- "$@" --extra-scanlines "${w#extra=}" ;;
    align=*) set -- "$@" --align "${w#align=}" ;;
    trace) traced=1 ;;
    zapper)
      # The benchmarks' sweep: the aim moved every frame, the trigger held 4 of 10.
      awk -v n="$frames" 'BEGIN { for (f = 0; f < n; f++) print f, (f * 37 + 64) % 256, (f * 53 + 100) % 240, (f % 10 >= 6) }' >"$tmp/zapper"
      set -- "$@" --zapper-port 2 --zapper-input "$tmp/zapper"
      ;;
    esac
  done
  # One frame first: whether the image runs, and with the words.
  if ! "$exe" "$image" --headless --frames 1 --frame-log "$tmp/one" >/dev/null 2>"$tmp/err"; then
    printf '%-52s NOT RUN %s\n' "$name" "$(grep -v '^HR_' "$tmp/err" | head -n 1)"
  elif ! "$exe" "$image" --headless --frames 1 "$@" >/dev/null 2>"$tmp/err"; then
    printf '%-52s NOT APPLICABLE %s: %s\n' "$name" "$words" "$(grep -v '^HR_' "$tmp/err" | head -n 1)"
  else
    record=$(($(wc -c <"$tmp/one") - 12))
    mkfifo "$tmp/general" "$tmp/shortcuts"
    KORVANE_GENERAL_PATH=1 "$exe" "$image" --headless --frames "$frames" "$@" ${traced:+--hash-out} ${traced:+"$tmp/hash0"} \
      --frame-log "$tmp/general" >/dev/null 2>&1 &
    g=$!
    "$exe" "$image" --headless --frames "$frames" "$@" ${traced:+--hash-out} ${traced:+"$tmp/hash1"} \
      --frame-log "$tmp/shortcuts" >/dev/null 2>&1 &
    s=$!
    diff=$(cmp "$tmp/general" "$tmp/shortcuts" 2>&1)
    same=$?
    [ "$same" = 0 ] || kill "$g" "$s" 2>/dev/null
    wait "$g" "$s" 2>/dev/null
    at=$(printf '%s\n' "$diff" | sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p')
    if [ -n "$at" ]; then
      printf '%-52s DIFFERS at frame %s: frame log byte %s of the frame\n' "$name" $(((at - 13) / record)) $(((at - 13) % record))
    elif [ "$same" != 0 ]; then
      printf '%-52s DIFFERS %s\n' "$name" "$diff"
    elif [ -n "$traced" ] && ! cmp -s "$tmp/hash0" "$tmp/hash1"; then
      printf '%-52s DIFFERS in the --hash-out lines\n' "$name"
    else
      printf '%-52s %s\n' "$name" "identical frame logs over $frames frames (disk build, KORVANE_GENERAL_PATH=1 and not, audio off${words:+, $words})"
    fi
  fi
  rm -rf "$tmp"
}

one() {
  case $1 in
  *'|'*)
    disk "${1%%|*}" "${1#*|}"
    return
    ;;
  esac
  name=$(short "$1")
  if [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" != 4e45531a ]; then
    if [ "${1##*/}" = "$disk_bios" ]; then
      printf '%-52s %s\n' "$name" "the disk build's BIOS: run with each disk image (the lines naming it with + DISK)"
    else
      printf '%-52s NOT RUN %s\n' "$name" "not an iNES image (the benchmarks load iNES images only; the disk build takes only its own BIOS, $disk_bios)"
    fi
    return
  fi
  set -- "$1" $(bench_for "$1")
  [ -x "$2" ] || set -- "$1" "$bin/cyc-demo-bench" "$3"
  out=$("$2" "$1" "$3" check $words 2>&1)
  line=$(printf '%s\n' "$out" | grep -m1 '^general path and every shortcut')
  case $line in
  *identical*) printf '%-52s %s\n' "$name" "identical over $3 frames (${line##*\(}" ;;
  *differ*) printf '%-52s DIFFERS %s\n' "$name" "${line#*differ }" ;;
  *)
    why=$(printf '%s\n' "$out" | tail -n 1)
    case $why in
    *'does not apply: '*) printf '%-52s NOT APPLICABLE %s\n' "$name" "${why#*does not apply: }" ;;
    *) printf '%-52s NOT RUN %s\n' "$name" "$why" ;;
    esac
    ;;
  esac
}

if [ -n "${item:-}" ]; then
  words=$*
  one "$item"
  exit 0
fi

{
  for f in "$build"/fixtures/*.nes; do
    printf '%s\n' "$f"
    if [ -n "$disk_bios" ] && [ "${f##*/}" = "$disk_bios" ] && [ -x "$bin/cyc-fds" ]; then
      for d in "$build"/fixtures/*.fds; do
        [ -f "$d" ] && printf '%s|%s\n' "$f" "$d"
      done
    fi
  done
  [ -d "$TESTROMS" ] && find "$TESTROMS" -name '*.nes' | sort
} | xargs -P "$jobs" -I{} env TESTROMS="$TESTROMS" LONG_FRAMES="$long" sh "$0" --one "$build" "$frames" {} "$@" | {
  # Each line as it comes (awk would hold them until the end under mawk).
  same=0 differ=0 na=0 notrun=0
  while IFS= read -r line; do
    printf '%s\n' "$line"
    case $line in
    *' DIFFERS '*) differ=$((differ + 1)) ;;
    *' NOT APPLICABLE '*) na=$((na + 1)) ;;
    *' NOT RUN '*) notrun=$((notrun + 1)) ;;
    *identical*) same=$((same + 1)) ;;
    esac
  done
  echo "$same identical, $differ differ, $na not applicable, $notrun not run${*:+ ($*)}"
  [ "$differ" = 0 ]
}
