#!/usr/bin/env bash
# The puddles really mirror: without puddle reflectivity the ground below the spheres of the
# puddle picture test is darker.
set -uo pipefail
render=$1
scene=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$render" "$scene" -o "$work" 2>/dev/null || { echo "render failed" >&2; exit 1; }
sed 's/"puddle_reflectivity": 0.85/"puddle_reflectivity": 0/' "$scene" >"$work/dry.json"
grep -q '"puddle_reflectivity": 0,' "$work/dry.json" || { echo "the scene changed" >&2; exit 1; }
"$render" "$work/dry.json" -o "$work" 2>/dev/null || { echo "render failed" >&2; exit 1; }
# Mean brightness of the ground in the lower third of each picture.
ground() { oiiotool "$1" --cut 120x25+0+50 --printstats 2>/dev/null | awk '/Stats Avg/ {print ($3+$4+$5)/3}'; }
wet=$(ground "$work/$(basename "$scene" .json).1.png")
dry=$(ground "$work/dry.1.png")
if ! awk -v w="$wet" -v d="$dry" 'BEGIN {exit !(w > d + 0.05)}'; then
    echo "puddles do not mirror the scene: ground $wet with reflections, $dry without" >&2
    exit 1
fi
