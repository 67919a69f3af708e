#!/usr/bin/env bash
# Puddles through the older host: the small puddle scene against its reference picture, and the
# puddles really mirror: without puddle reflectivity the ground below the spheres is darker.
set -uo pipefail
render=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

"$render" "$data/puddles_small.json" -o "$work" 2>/dev/null || { echo "render failed" >&2; exit 1; }
if ! idiff -fail 0.004 -failpercent 0.2 "$data/puddles_small.reference.png" \
    "$work/puddles_small.1.png" >"$work/idiff" 2>&1; then
    echo "differs from the reference picture: $(cat "$work/idiff")" >&2
    status=1
fi

sed 's/"puddle_reflectivity": 0.85/"puddle_reflectivity": 0/' "$data/puddles_small.json" \
    >"$work/dry.json"
"$render" "$work/dry.json" -o "$work" 2>/dev/null || { echo "render failed" >&2; exit 1; }
# Mean brightness of the ground in the lower third of each picture.
ground() { oiiotool "$1" --cut 120x25+0+50 --printstats 2>/dev/null | awk '/Stats Avg/ {print ($3+$4+$5)/3}'; }
wet=$(ground "$work/puddles_small.1.png")
dry=$(ground "$work/dry.1.png")
if ! awk -v w="$wet" -v d="$dry" 'BEGIN {exit !(w > d + 0.05)}'; then
    echo "puddles do not mirror the scene: ground $wet with reflections, $dry without" >&2
    status=1
fi
exit $status
