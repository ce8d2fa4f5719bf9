#!/usr/bin/env bash
# `make run` builds what a player needs (the program, its data and the board simulator)
# and none of the test programs or benchmarks, which cost minutes of processor time.
# Usage: make_run.sh SOURCE_DIR   (reads the Makefile's plan with `make -n`; builds nothing)
set -euo pipefail
src=$1
plan=$(make -s -n -C "$src" run BUILD=/nonexistent/ondrel-build ARGS=)
builds=$(grep -E 'cmake --build' <<<"$plan" || true)
[ -n "$builds" ] || { echo "FAIL: make run builds nothing"; exit 1; }
while read -r line; do
    case "$line" in
        *--target*) ;;
        *) echo "FAIL: builds every target: $line"; exit 1 ;;
    esac
    for wanted in ondrel board_simulator ondrel_locales; do
        grep -qw -- "$wanted" <<<"$line" || { echo "FAIL: $wanted is not built: $line"; exit 1; }
    done
    if grep -qE '_test|_bench' <<<"$line"; then echo "FAIL: tests or benchmarks built: $line"; exit 1; fi
done <<<"$builds"
grep -q './ondrel' <<<"$plan" || { echo "FAIL: the program is not started"; exit 1; }
echo "make run builds only: ${builds#*--target }"
