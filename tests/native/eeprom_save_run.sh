#!/bin/sh
# eeprom_save_run.sh EXE ROM OUTDIR
# Two runs of the Bandai EEPROM program on one --save-file: the first finds
# the EEPROM blank and writes A5 01 02 03 at address 0; the second reads
# that page back and, finding A5, writes 5A at address 0x10. The save file
# holds the chip's 256 bytes after each run.
exe=$1 rom=$2 out=$3
mkdir -p "$out" || exit 2
save=$out/eeprom.sav
rm -f "$save"
bytes() { od -An -tx1 -j "$1" -N "$2" "$save" | tr -d ' \n'; }
"$exe" "$rom" --headless --frames 10 --save-file "$save" > "$out/first.log" 2>&1 ||
    { cat "$out/first.log"; echo "first run failed"; exit 1; }
[ "$(wc -c < "$save")" -eq 256 ] || { echo "the save file is not the chip's 256 bytes"; exit 1; }
[ "$(bytes 0 4)" = a5010203 ] || { echo "first run: bytes 0-3 are $(bytes 0 4), want a5010203"; exit 1; }
[ "$(bytes 16 1)" = ff ] || { echo "first run: byte 0x10 is $(bytes 16 1), want ff"; exit 1; }
"$exe" "$rom" --headless --frames 10 --save-file "$save" > "$out/second.log" 2>&1 ||
    { cat "$out/second.log"; echo "second run failed"; exit 1; }
[ "$(bytes 0 4)" = a5010203 ] || { echo "second run: bytes 0-3 are $(bytes 0 4), want a5010203"; exit 1; }
[ "$(bytes 16 1)" = 5a ] || { echo "second run did not read the page back: byte 0x10 is $(bytes 16 1)"; exit 1; }
echo "the EEPROM page written by the first run was read back by the second"
