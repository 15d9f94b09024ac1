#!/usr/bin/env bash
# no_testroms.sh SOURCE BUILD GENERATOR HAVE [-DVAR=VALUE...]
# Configures SOURCE afresh with a shared folder that does not exist (and the
# given cache values) and requires one notice that names what is left out,
# and no test that reads from the missing folder. Against BUILD and its
# shared folder: the fresh list is BUILD's list without the tests that read
# the test ROMs, and when BUILD had them at configure time (HAVE 1) there
# are such tests.
set -u
src=$1 build=$2 gen=$3 have=$4
shift 4
testroms=$(sed -n 's/^CYC_SHARED_DIR:PATH=//p' "$build/CMakeCache.txt")/testroms
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
missing=$work/no-shared
fail() {
    echo "FAIL: $*"
    exit 1
}

cmake -S "$src" -B "$work/build" -G "$gen" -DCYC_SHARED_DIR="$missing" "$@" > "$work/out" 2> "$work/err" ||
    { cat "$work/out" "$work/err"; fail "configure failed"; }
cat "$work/err"
notices=$(grep -c 'No public test ROMs' "$work/out" "$work/err" | awk -F: '{ n += $2 } END { print n }')
[ "$notices" = 1 ] || fail "$notices notices about the missing test ROMs, not one"
grep -qxF "[skarrow2] No public test ROMs: $missing/testroms is missing." "$work/err" || fail "the notice does not name the folder"
for what in "Programs left out: cyc-acccoin, cyc-allinstrs" "Tests left out: .*nestest_cpu_log" \
    "Tests left out: .*all_instrs_on_mmc1"; do
    grep -q "^  $what" "$work/err" || fail "the notice lacks \"$what\""
done

# "name<TAB>command" for every test of a build folder; gtest cases (listed
# once their binary is built) and the placeholders of unbuilt ones left out.
tests_of() {
    (cd "$1" && ctest -N -V) | awk '
        match($0, /^[0-9]+: Test command: /) { cmd[$1 + 0] = substr($0, RLENGTH + 1); next }
        match($0, /^ *Test +#[0-9]+: /) {
            n = $0; sub(/^ *Test +#/, "", n); n += 0
            name = substr($0, RLENGTH + 1)
            if (cmd[n] !~ /--gtest_filter=/ && name !~ /_NOT_BUILT$/) print name "\t" cmd[n]
        }' | sort
}
tests_of "$work/build" > "$work/fresh"
tests_of "$build" > "$work/full"
[ -s "$work/fresh" ] || fail "no test at all without the test ROMs"
if grep -F "$missing" "$work/fresh"; then
    fail "tests registered on the missing folder (above)"
fi
grep -F "$testroms/" "$work/full" | cut -f1 > "$work/needs"
grep -vF "$testroms/" "$work/full" | cut -f1 > "$work/expected"
cut -f1 "$work/fresh" > "$work/got"
if ! diff "$work/expected" "$work/got"; then
    fail "without the test ROMs the tests differ from this build's other tests (< this build, > fresh)"
fi
if [ "$have" = 1 ] && [ ! -s "$work/needs" ]; then
    fail "this build has $testroms but no test reads it"
fi
echo "$(wc -l < "$work/got") tests without the test ROMs; $(wc -l < "$work/needs") more with them"
