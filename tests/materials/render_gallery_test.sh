#!/usr/bin/env bash
# Renders small versions of the material gallery scenes through the render command and compares
# each picture with its reference; the older and newer builds of a scene must agree with each other.
# usage: render_gallery_test.sh RENDER SCENES_DIR REFERENCES_DIR LIBRARY_DIR
set -euo pipefail
render=$1 scenes=$2 references=$3 libraries=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$scenes/data" "$work/data"

status=0
small() { # scene [older] -> renders $work/<scene>[_older].1.png
    local name=$1 edit='s/"resolution": \[320, 200\]/"resolution": [80, 50]/'
    if [ "${2:-}" = older ]; then # the same scene through Skinworks' build
        name=${1}_older
        edit="$edit;"'s/"generation": "newer"/"generation": "older"/;s/"libraries": \[\]/"libraries": ["skinworks"]/'
    fi
    sed "$edit" "$scenes/$1.json" >"$work/$name.json"
    if ! "$render" "$work/$name.json" -o "$work" --library-path "$libraries" >"$work/$name.log" 2>&1; then
        echo "render of $name failed:" >&2
        cat "$work/$name.log" >&2
        status=1
    fi
}
same() { # picture picture tolerance
    if ! idiff -fail "$3" -failpercent 0.5 -hardfail 0.1 "$1" "$2" >"$work/idiff.log" 2>&1; then
        echo "$1 differs from $2:" >&2
        cat "$work/idiff.log" >&2
        status=1
    fi
}

for scene in material_modes glass_and_mirror texture_layers lights; do
    small "$scene"
    same "$work/$scene.1.png" "$references/$scene.png" 0.02
done
# Both generations' builds shade alike.
for scene in material_modes glass_and_mirror lights; do
    small "$scene" older
    same "$work/$scene.1.png" "$work/${scene}_older.1.png" 0.004
done
exit $status
