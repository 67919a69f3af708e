#!/usr/bin/env bash
# The render command from outside: help, clear failures, pictures that independent tools read,
# the same picture on 1 and on 8 threads, frame ranges, and the reference picture.
set -uo pipefail
render=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

"$render" --help >"$work/help" 2>&1 || fail "--help exits with an error"
grep -q "usage: render SCENE.json" "$work/help" || fail "--help does not explain the command"

# Bad input: a non-zero status and one clear message, nothing written.
printf '{"generation": "newer",\n  "camera": {]}\n' >"$work/broken.json"
expect_failure() { # description, expected text, arguments...
    local what=$1 text=$2
    shift 2
    if "$render" "$@" >"$work/out" 2>&1; then
        fail "$what: exit status 0"
    fi
    grep -q -- "$text" "$work/out" || fail "$what: no message with '$text': $(cat "$work/out")"
}
expect_failure "JSON error" "JSON error at line 2, column" "$work/broken.json" -o "$work/none"
expect_failure "missing file" "cannot open the scene file" "$work/missing.json"
expect_failure "unknown option" "unknown option --fast" "$data/small.json" --fast
expect_failure "bad frames" "--frames needs a range" "$data/small.json" --frames 3-1
expect_failure "bad threads" "--threads needs a number" "$data/small.json" --threads zero
sed 's/"stand_in_test"/"no_such_library"/' "$data/small.json" >"$work/nolib.json"
expect_failure "missing library" "libno_such_library.so not found" "$work/nolib.json" -o "$work/none"
[ -e "$work/none" ] && [ -n "$(ls "$work/none")" ] && fail "a bad scene left files behind"

# A picture, read back by an independent tool, the same on 1 and on 8 threads.
"$render" "$data/small.json" -o "$work/one" --threads 1 2>"$work/log1" || fail "render on 1 thread"
"$render" "$data/small.json" -o "$work/eight" --threads 8 2>"$work/log8" || fail "render on 8 threads"
grep -q "small: frame 1, 64x48" "$work/log1" || fail "the output shader did not see the frame"
iinfo "$work/one/small.1.png" | grep -q "64 x  *48" || fail "iinfo does not read a 64 x 48 picture"
cmp -s "$work/one/small.1.png" "$work/eight/small.1.png" || fail "1 and 8 threads differ"
idiff -fail 0.004 -failpercent 0.1 "$data/small.reference.png" "$work/one/small.1.png" \
    >"$work/idiff" 2>&1 || fail "differs from the reference picture: $(cat "$work/idiff")"

# A frame range writes one picture per frame.
"$render" "$data/small.json" -o "$work/frames" --frames 2-3 2>/dev/null || fail "frames 2-3"
for frame in 2 3; do
    [ -s "$work/frames/small.$frame.png" ] || fail "no picture for frame $frame"
done
[ -e "$work/frames/small.1.png" ] && fail "frame 1 written outside the range"

[ $failures -eq 0 ] && echo "render command: all checks passed"
exit $((failures > 0))
