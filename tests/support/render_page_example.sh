#!/usr/bin/env bash
# Takes the first JSON block out of a documentation page, renders it as a scene of its own in an
# empty folder, and fails unless the picture shows something: the mean of its red, green and
# blue, read back by oiiotool, above MINIMUM (of 255), and not one flat colour.
#   render_page_example.sh RENDER PAGE MINIMUM
set -euo pipefail
render=$1
page=$2
minimum=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '/^```json$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' "$page" \
    >"$work/example.json"
[ -s "$work/example.json" ] || {
    echo "$page has no \`\`\`json block" >&2
    exit 1
}
(cd "$work" && "$render" example.json -o "$work" 2>"$work/log") || {
    cat "$work/log" >&2
    exit 1
}
stats=$(oiiotool "$work/example.1.png" --printstats)
echo "$stats"
grep -q "Constant: No" <<<"$stats" || {
    echo "the example renders one flat colour" >&2
    exit 1
}
awk -v minimum="$minimum" '/Stats Avg:/ { found = 1; mean = ($3 + $4 + $5) / 3 }
    END {
        if (!found) { print "oiiotool printed no mean level"; exit 1 }
        printf "mean level %.2f of 255, at least %s\n", mean, minimum
        exit !(mean >= minimum)
    }' <<<"$stats"
