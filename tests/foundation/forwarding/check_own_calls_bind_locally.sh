#!/usr/bin/env bash
# The library leaves no forwarded name to the dynamic linker: its own calls of those names are
# bound at link time to its own forwarders, never to a host function of the same name.
set -euo pipefail
library=$1
forwarded=$2
relocated=$(readelf -rW "$library" | awk '$3 ~ /^R_X86_64_/ && NF >= 5 {sub(/@.*/, "", $5); print $5}' |
    sort -u)
bound_elsewhere=$(comm -12 <(sort -u "$forwarded") <(printf '%s\n' "$relocated" | sed '/^$/d'))
if [ -n "$bound_elsewhere" ]; then
    echo "$library leaves these forwarded names to the dynamic linker:" >&2
    echo "$bound_elsewhere" >&2
    exit 1
fi
