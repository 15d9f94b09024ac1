#!/bin/sh
# golden.sh GOLDEN OUTPUT EXE ROM ARGS...
# Runs EXE ROM --headless ARGS, which must write OUTPUT, and compares the
# SHA-256 of OUTPUT with the one recorded in GOLDEN (sha256sum format).
golden=$1 output=$2 exe=$3 rom=$4
shift 4
mkdir -p "$(dirname "$output")" || exit 2
rm -f "$output"
"$exe" "$rom" --headless "$@" > "$output.log" 2>&1 || { cat "$output.log"; echo "run failed"; exit 1; }
[ -s "$output" ] || { cat "$output.log"; echo "$output was not written"; exit 1; }
want=$(cut -d' ' -f1 "$golden")
got=$(sha256sum "$output" | cut -d' ' -f1)
if [ "$got" != "$want" ]; then
    echo "$output: SHA-256 $got, recorded $want"
    echo "when the change is intended, look at the file and record: $got  $(basename "$output") in $golden"
    exit 1
fi
echo "$(basename "$output") matches $golden"
