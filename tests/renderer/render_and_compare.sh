#!/usr/bin/env bash
# Renders a scene with the render command and compares the picture with a reference.
#   render_and_compare.sh RENDER SCENE.json REFERENCE.png FRAME TOLERANCE [render options...]
# TOLERANCE is the largest channel difference (0 to 1) any pixel may show. A reference is made by
# rendering the scene with the render command once and checking the picture by eye.
set -euo pipefail
render=$1
scene=$2
reference=$3
frame=$4
tolerance=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" "$scene" -o "$work" "$@" 2>"$work/log" || {
    cat "$work/log" >&2
    exit 1
}
picture="$work/$(basename "$scene" .json).$frame.png"
idiff -fail "$tolerance" "$reference" "$picture"
