#!/bin/sh
# split_run.sh EXE ROM OUTDIR SAVE_FRAME FRAMES [DUMP_LINE]...
# Runs ROM unbroken for FRAMES frames, then again in two parts: saved after
# frame SAVE_FRAME and loaded by a new process that runs on to FRAMES. The
# per-frame hash lines of the second part must equal those of the unbroken
# run from the same frame on, but for the trace hash, which runs over the
# instructions since the process started and so is no machine state.
# Each DUMP_LINE must be a line of the state dump at the saved frame (the
# moment the state was taken).
exe=$1 rom=$2 out=$3 save=$4 frames=$5
shift 5
mkdir -p "$out" || exit 2
rm -f "$out"/full.txt "$out"/part.txt "$out"/saved.state "$out"/saved.txt
"$exe" "$rom" --headless --frames "$frames" --hash-out "$out/full.txt" > "$out/full.log" 2>&1 ||
    { cat "$out/full.log"; echo "unbroken run failed"; exit 1; }
"$exe" "$rom" --headless --frames $((save + 1)) --save-state "$save:$out/saved.state" \
    --state-out "$out/saved.txt" --state-frame "$save" > "$out/save.log" 2>&1 ||
    { cat "$out/save.log"; echo "saving run failed"; exit 1; }
"$exe" "$rom" --headless --frames "$frames" --load-state "$out/saved.state" --hash-out "$out/part.txt" \
    > "$out/load.log" 2>&1 || { cat "$out/load.log"; echo "loading run failed"; exit 1; }
for line in "$@"; do
    if ! grep -qxF "$line" "$out/saved.txt"; then
        echo "the state was not taken where intended: no line '$line' in $out/saved.txt"
        exit 1
    fi
done
first=$(head -n 1 "$out/part.txt" | cut -d' ' -f1)
[ -n "$first" ] || { echo "the loading run wrote no hash lines"; exit 1; }
awk -v f="$first" '$1 >= f { $2 = ""; print }' "$out/full.txt" > "$out/full_tail.txt"
awk '{ $2 = ""; print }' "$out/part.txt" > "$out/part_lines.txt"
cmp "$out/full_tail.txt" "$out/part_lines.txt" || { echo "hash lines differ after loading the state"; exit 1; }
echo "split run at frame $save matches the unbroken run ($(wc -l < "$out/part.txt") frames)"
