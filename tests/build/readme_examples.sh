#!/usr/bin/env bash
# readme_examples.sh MODE SOURCE BUILD PRESET [IMAGE]
# Runs the commands of README.md's sh blocks from SOURCE, as a user would,
# on the build folder BUILD (for build/default) made with preset PRESET
# (for "--preset default"), with BUILD's shared folder for ../shared. A
# comment "exit code N" on a command is its expected exit code, else 0; a
# text block right after an sh block holds lines its last command must print.
#   MODE test: every command but those CI runs itself (scripts/test, .ci/run,
#              PRESET=ci scripts/test): other presets are only configured (a
#              whole second build is too long for a test), commands on
#              ../shared need the test ROMs, commands on the game's ROM are
#              left to MODE game.
#   MODE game: only the commands on the game's ROM, with IMAGE in its place.
set -u
mode=$1 src=$2 build=$3 preset=$4 image=${5:-}
shared=$(sed -n 's/^CYC_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")
game_rom='$HOME/roms/Skarrow 2.nes'
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# One record per line: "cmd<TAB>text" for a command, "out<TAB>text" for an
# expected output line of the command before it.
awk '
    /^```sh$/ { block = "sh"; next }
    /^```text$/ { block = (last_closed == NR - 1 && last_kind == "sh") ? "out" : "other"; next }
    /^```/ { if (block != "") { last_closed = NR; last_kind = block; block = "" } else block = "other"; next }
    block == "sh" && NF { print "cmd\t" $0 }
    block == "out" && NF { print "out\t" $0 }
' "$src/README.md" > "$work/records" || exit 2

failed=0 ran=0 ci=0 skipped=0 out=""
check_output() { # expected line
    if [ -n "$out" ] && ! grep -qxF -- "$1" "$out"; then
        echo "FAIL: the output lacks the README's line: $1"
        failed=1
    fi
}
while IFS=$'\t' read -r kind text; do
    if [ "$kind" = out ]; then
        check_output "$text"
        continue
    fi
    out=""
    cmd=${text%%  #*}
    cmd=${cmd%"${cmd##*[! ]}"}
    want=0
    if [[ "$text" =~ \#.*exit\ code\ ([0-9]+) ]]; then
        want=${BASH_REMATCH[1]}
    fi
    case "$cmd" in
    "scripts/test" | ".ci/run" | "PRESET=ci scripts/test")
        [ "$mode" = test ] && echo "CI: $cmd" && ci=$((ci + 1))
        continue
        ;;
    PRESET=*" scripts/test")
        [ "$mode" = test ] || continue
        p=${cmd#PRESET=}
        p=${p%% *}
        echo "configure only: $cmd"
        if ! cmake --preset "$p" -S "$src" -B "$work/preset-$p" > "$work/preset.log" 2>&1; then
            cat "$work/preset.log"
            echo "FAIL: preset $p does not configure"
            failed=1
        fi
        ran=$((ran + 1))
        continue
        ;;
    esac
    if [[ "$cmd" == *"$game_rom"* ]]; then
        [ "$mode" = game ] || { echo "game ROM: $cmd" && skipped=$((skipped + 1)); continue; }
        cmd=${cmd//"$game_rom"/$image}
    elif [ "$mode" = game ]; then
        continue
    fi
    if [[ "$cmd" == *../shared/* ]]; then
        if [ ! -d "$shared/testroms" ]; then
            echo "no test ROMs: $cmd"
            skipped=$((skipped + 1))
            continue
        fi
        cmd=${cmd//..\/shared\//$shared/}
    fi
    cmd=${cmd//build\/default\//$build/}
    cmd=${cmd//--preset default/--preset $preset -B $build}
    echo "run: $cmd"
    out=$work/out.$ran
    (cd "$src" && BUILD_DIR=$build bash -c "$cmd") > "$out" 2>&1
    rc=$?
    ran=$((ran + 1))
    if [ "$rc" != "$want" ]; then
        tail -n 40 "$out"
        echo "FAIL: exit code $rc, the README says $want"
        failed=1
    fi
done < "$work/records"

echo "README commands: $ran run, $ci run by CI, $skipped left out"
if [ "$ran" = 0 ]; then
    echo "FAIL: no command found in README.md's sh blocks"
    exit 1
fi
exit $failed
