#!/usr/bin/env bash
# Renders a picture test's scene with the render command and compares the picture with the
# test's reference, with the idiff options in the folder's tolerance file.
#   render_and_compare.sh RENDER FOLDER FRAME [render options...]
set -euo pipefail
render=$1
folder=$2
frame=$3
shift 3
name=$(basename "$folder")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" "$folder/$name.json" -o "$work" "$@" 2>"$work/log" || {
    cat "$work/log" >&2
    exit 1
}
read -r -a tolerance <"$folder/tolerance"
# idiff exits with 1 for a warning (pixels that differ, within the tolerance) and 2 or more for a
# failure; only the tolerance decides, so that pictures may differ by a rounding from processor to
# processor.
status=0
idiff "${tolerance[@]}" "$folder/$name.reference.png" "$work/$name.$frame.png" || status=$?
[ "$status" -le 1 ]
