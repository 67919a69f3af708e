#!/usr/bin/env bash
# Skinworks exports the names listed for it, the base library's names and every forwarded name of
# the renderer table; the last list is generated from the table, so tests/exports/skinworks.txt
# repeats neither of the other two.
#   check_skinworks_exports.sh LIBRARY OWN_NAMES BASE_LIBRARY_NAMES FORWARDED_NAMES
set -euo pipefail
library=$1
listed=$2
base=$3
forwarded=$4
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
cat "$listed" "$base" "$forwarded" >"$expected"
"$(dirname "$0")/../../exports/check_exports.sh" "$library" "$expected"
