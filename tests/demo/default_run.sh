#!/bin/sh
# default_run.sh RUN_SCRIPT BUILD_DIR LOG
# Runs scripts/run without arguments on an existing build and requires the
# headless end-of-run report of a native 300-frame run.
run=$1 build=$2 log=$3
mkdir -p "$(dirname "$log")" || exit 2
BUILD_DIR=$build "$run" > "$log" 2>&1 || { cat "$log"; echo "scripts/run failed"; exit 1; }
grep -q "^mode=native frames=300 cycles=[1-9][0-9]* native_cycles=[1-9]" "$log" ||
    { cat "$log"; echo "no end-of-run report of a native 300-frame run"; exit 1; }
grep -q "^native_intervals: cycles=[0-9]* spans=[0-9]*$" "$log" ||
    { cat "$log"; echo "the report's statistics lines are missing"; exit 1; }
grep "^mode=" "$log"
