#!/bin/sh
# ppu_nes2_wram.sh TESTRUN ROM WORKDIR [testrun options...]
# Runs the test driver on a copy of an iNES 1.0 NROM image whose header is
# rewritten as NES 2.0 with 8 KB of PRG RAM, so the status bytes at $6000
# have work RAM to live in. The original image is never touched.
set -eu
testrun=$1
rom=$2
work=$3
shift 3
mkdir -p "$work"
copy="$work/$(basename "$rom")"
cp "$rom" "$copy"
# Byte 7: NES 2.0 marker (bits 2-3 = 2), keeping the mapper's high nibble.
b7=$(od -An -tu1 -j7 -N1 "$rom" | tr -d ' ')
b7=$(( (b7 & 0xF3) | 0x08 ))
printf "$(printf '\\%03o' "$b7")" | dd of="$copy" bs=1 seek=7 conv=notrunc 2>/dev/null
# Byte 10: PRG RAM 64 << 7 = 8 KB; byte 11 likewise when the image has CHR RAM.
printf '\007' | dd of="$copy" bs=1 seek=10 conv=notrunc 2>/dev/null
chr=$(od -An -tu1 -j5 -N1 "$rom" | tr -d ' ')
if [ "$chr" -eq 0 ]; then
    printf '\007' | dd of="$copy" bs=1 seek=11 conv=notrunc 2>/dev/null
fi
exec "$testrun" "$copy" "$@"
