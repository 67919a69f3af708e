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
idiff "${tolerance[@]}" "$folder/$name.reference.png" "$work/$name.$frame.png"
