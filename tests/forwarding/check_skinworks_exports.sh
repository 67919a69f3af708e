#!/usr/bin/env bash
# Skinworks exports the names listed for it and every forwarded name of the renderer table; the
# latter list is generated from the table, so tests/exports/skinworks.txt does not repeat it.
set -euo pipefail
library=$1
listed=$2
forwarded=$3
expected=$(mktemp)
trap 'rm -f "$expected"' EXIT
cat "$listed" "$forwarded" >"$expected"
"$(dirname "$0")/../exports/check_exports.sh" "$library" "$expected"
