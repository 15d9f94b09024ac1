#!/bin/sh
# n163_save_run.sh EXE ROM OUTDIR
# The Namco 163 fixture (submapper 1: the battery keeps the 128-byte sound
# RAM) run on a prepared --save-file: bytes $00-$77 hold a pattern the
# program never writes, $78-$7F zeros it overwrites. The zeros keep the
# sound still until then: one channel ($7F), at frequency 0, so no
# channel's phase is written back into the pattern. After the run the file
# holds the pattern byte for byte and the program's eight bytes, and the
# memory dump shows the program read the pattern's first bytes at start.
exe=$1 rom=$2 out=$3
mkdir -p "$out" || exit 2
save=$out/n163.sav
rm -f "$save" "$out/mem.txt"
awk 'BEGIN { for (i = 0; i < 128; i++) printf "%c", (i < 120 ? (i * 7 + 3) % 256 : 0) }' > "$save"
[ "$(wc -c < "$save")" -eq 128 ] || { echo "could not write the 128-byte save"; exit 2; }
cp "$save" "$out/before.sav"
"$exe" "$rom" --headless --frames 10 --save-file "$save" --mem-out "$out/mem.txt" --mem-frame 9 \
    > "$out/run.log" 2>&1 || { cat "$out/run.log"; echo "run failed"; exit 1; }
[ "$(wc -c < "$save")" -eq 128 ] || { echo "the save file is not the sound RAM's 128 bytes"; exit 1; }
cmp -n 120 "$save" "$out/before.sav" || { echo "the sound RAM of the save did not survive the run"; exit 1; }
got=$(od -An -tx1 -j 120 -N 8 "$save" | tr -d ' \n')
[ "$got" = 0011003300556607 ] || { echo "bytes \$78-\$7F are $got, want the program's 0011003300556607"; exit 1; }
grep -q "^ram 0300: .* 03 0A 11 18 1F 26 2D 34$" "$out/mem.txt" ||
    { grep '^ram 0300:' "$out/mem.txt"; echo "the program did not read the save's bytes at start"; exit 1; }
echo "the Namco 163 sound RAM came from the save file and went back to it byte for byte"
