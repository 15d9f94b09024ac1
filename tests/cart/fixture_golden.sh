#!/bin/sh
# fixture_golden.sh TESTRUN ROM FRAMES GOLDEN OUTDIR
# Runs ROM for FRAMES frames on the interpreter and checks the result against
# GOLDEN: each "ram ADDR: BYTES" line must begin a line of the memory dump
# after the last frame, and the "screenshot SHA256" line must match the
# picture after it.
testrun=$1 rom=$2 frames=$3 golden=$4 out=$5
mkdir -p "$out" || exit 2
name=$(basename "$rom" .nes)
mem=$out/$name.mem shot=$out/$name.png
rm -f "$mem" "$shot"
"$testrun" "$rom" --frames "$frames" --mem-out "$mem" --mem-frame $((frames - 1)) --screenshot "$shot" \
    > "$out/$name.log" 2>&1 || { cat "$out/$name.log"; echo "run failed"; exit 1; }
status=0
grep '^ram ' "$golden" | while IFS= read -r line; do
    grep -q "^$line" "$mem" || { echo "memory differs: want $line"; grep "^${line%%:*}:" "$mem"; exit 1; }
done || status=1
want=$(sed -n 's/^screenshot //p' "$golden")
got=$(sha256sum "$shot" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
    echo "$shot: SHA-256 $got, recorded $want"
    status=1
fi
[ $status = 0 ] && echo "$name: result bytes and picture match $golden"
exit $status
