#!/bin/sh
# equivalence.sh EXE ROM OUTDIR TRACED_FRAMES PLAIN_FRAMES [spans|-] [driver options...]
# Runs a game program natively and with --interp-only, both at once, and
# requires byte-identical outputs: per-frame hashes with tracing on, then the
# frame log, WAV audio and final state dump with tracing off. With "spans" the
# plain native run must also have caught rendered rows up in sprite spans.
# Options after it (--align N) go to both runs.
exe=$1 rom=$2 out=$3 traced=$4 plain=$5 spans=${6:-}
shift 5
[ $# -gt 0 ] && shift
extra="$*"
mkdir -p "$out" || exit 2
run_pair() {
    tag=$1
    shift
    "$exe" "$rom" --headless "$@" $extra $(echo "$outputs" | sed "s|@|$out/native.|g") > "$out/native.$tag.log" 2>&1 &
    p1=$!
    "$exe" "$rom" --headless --interp-only "$@" $extra $(echo "$outputs" | sed "s|@|$out/interp.|g") > "$out/interp.$tag.log" 2>&1 &
    p2=$!
    wait $p1 || { echo "native run failed:"; cat "$out/native.$tag.log"; exit 1; }
    wait $p2 || { echo "interpreter run failed:"; cat "$out/interp.$tag.log"; exit 1; }
}
same() {
    cmp "$out/native.$1" "$out/interp.$1" || { echo "$1 differs between the native and the interpreted run"; exit 1; }
}
outputs="--hash-out @hash.txt"
run_pair traced --frames "$traced"
same hash.txt
outputs="--frame-log @frames.bin --wav-out @audio.wav --state-out @state.txt --state-frame $((plain - 1))"
run_pair plain --frames "$plain"
same frames.bin
same audio.wav
same state.txt
grep "^mode=native" "$out/native.traced.log"
if [ "$spans" = spans ]; then
    grep "^sprite_output_spans: spans=[1-9]" "$out/native.plain.log" || { echo "no sprite spans in the native run"; exit 1; }
fi
echo "native and interpreted runs agree ($traced frames traced, $plain frames plain)"
