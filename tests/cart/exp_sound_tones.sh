#!/bin/sh
# exp_sound_tones.sh EXE ROM WAV WAV_TONES CHECK...
# Records 170 frames of ROM's sound (interpreted) and checks its tones.
exe=$1 rom=$2 wav=$3 tones=$4
shift 4
mkdir -p "$(dirname "$wav")" || exit 2
"$exe" "$rom" --headless --interp-only --frames 170 --wav-out "$wav" > "$wav.log" 2>&1 ||
    { cat "$wav.log"; echo "run failed"; exit 1; }
"$tones" "$wav" 2 30 "$@"
