#!/usr/bin/env bash
# Compares the functions a shared library defines in its dynamic symbol table with a list.
# Names beginning with an underscore belong to the toolchain (start-up code, sanitizers).
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWiV]$/ && $3 !~ /^_/ {print $3}' | sort -u)
if ! diff <(sort -u "$expected") <(printf '%s\n' "$actual" | sed '/^$/d'); then
    echo "exports of $library differ from $expected (< expected only, > exported only)" >&2
    exit 1
fi
