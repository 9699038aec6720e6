#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest, its output through a file. A program that needs
# Wine's desktop while no desktop process runs (it ends a second after its last user) starts
# one, explorer.exe /desktop, which inherits the program's standard output and error: on a
# pipe, the reader would wait for that long-lived process instead of the program, as CTest did
# until its time-out. Through a file, the program's end is the end.
set -uo pipefail
output="$(mktemp /tmp/wine-run.XXXXXX)"
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1
status=$?
cat "$output"
exit "$status"
