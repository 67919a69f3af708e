#!/usr/bin/env bash
# A host module exports renderer functions of its generation's table and nothing else of C
# linkage besides the stand-in's own entry and the base library it carries; and it exports every
# name it must.
#   check_host_exports.sh MODULE TABLE.def (--all-but REGEX | --names FILE) [--base FILE]
set -euo pipefail
module=$1
table=$2
mode=$3
wanted=$4
base_names=""
if [ "${5:-}" = "--base" ]; then
    base_names=$(sort -u "$6")
fi
exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TtWiV]$/ && $3 !~ /^_/ {print $3}' | sort -u)
declared=$(grep -oE '^(PLAIN|NO_PARAMS|MESSAGE|CODED_MESSAGE|QUERY)\([^,)]*(, *[A-Za-z_0-9]+)?' "$table" |
           sed -E 's/^(MESSAGE|CODED_MESSAGE|QUERY)\(//; s/^(PLAIN|NO_PARAMS)\([^,]*, *//' | sort -u)
status=0
# Beside the table: the host's own functions its header declares.
extra=$(grep -oE '^RENDERER_FUNCTION [^(]*[ *]([a-z_0-9]+)\(' "$(dirname "$table")/renderer.h" |
        sed -E 's/.*[ *]([a-z_0-9]+)\($/\1/' || true)
stray=$(comm -23 <(echo "$exported") \
        <(printf '%s\n' "$declared" $extra $base_names stand_in_render_file | sort -u))
if [ -n "$stray" ]; then
    echo "exported but in no table: $stray" >&2
    status=1
fi
if [ "$mode" = "--all-but" ]; then
    required=$(echo "$declared" | grep -vE "$wanted" || true)
else
    required=$(sort -u "$wanted")
fi
required=$(printf '%s\n' "$required" $base_names | sed '/^$/d' | sort -u)
missing=$(comm -13 <(echo "$exported") <(echo "$required"))
if [ -n "$missing" ]; then
    echo "not exported: $missing" >&2
    status=1
fi
exit $status
