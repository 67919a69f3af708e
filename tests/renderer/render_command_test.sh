#!/usr/bin/env bash
# The render command from outside: help, clear failures, pictures that independent tools read,
# the same picture on 1 and on 8 threads, frame ranges, the reference picture, and the exit
# status when a picture or an output shader's file cannot be written.
set -uo pipefail
render=$1
data=$2
own_data=$(dirname "$0")/data # scenes of these checks alone
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

for option in --help -h; do
    "$render" $option >"$work/help" 2>&1 || fail "$option exits with an error"
    grep -q "usage: render SCENE.json" "$work/help" || fail "$option does not explain the command"
done
# The help names every exit status the command returns, the thread range and the made folders.
for line in "^  0  every frame" "^  1  a picture could not be written" "^  2  a bad command line" \
    "render threads, 1 to 256" "made with its parent folders"; do
    grep -q "$line" "$work/help" || fail "--help does not say '$line'"
done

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
for threads in zero 0 257; do
    expect_failure "--threads $threads" "--threads needs a number from 1 to 256" "$data/small.json" \
        --threads $threads -o "$work/none"
done
# The statuses --help names: 2 for a bad command line or scene, 1 for a picture not written.
expect_status() { # status, description, arguments...
    local status=$1 what=$2
    shift 2
    "$render" "$@" >/dev/null 2>&1
    local got=$?
    [ $got -eq "$status" ] || fail "$what: exit status $got, not $status"
}
expect_status 2 "a bad option" "$data/small.json" --threads 257 -o "$work/none"
expect_status 2 "a broken scene" "$work/broken.json" -o "$work/none"
touch "$work/not_a_folder"
expect_status 1 "a picture not written" "$data/small.json" -o "$work/not_a_folder"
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
# A single frame is the range of that frame alone, a negative one too; -o makes the folders it
# names.
"$render" "$data/small.json" -o "$work/single/deeper" --frames 2 2>/dev/null || fail "--frames 2"
[ "$(ls "$work/single/deeper" 2>&1)" = small.2.png ] ||
    fail "--frames 2 into a new folder wrote: $(ls "$work/single/deeper" 2>&1)"
"$render" "$data/small.json" -o "$work/negative" --frames -3 2>/dev/null || fail "--frames -3"
[ "$(ls "$work/negative" 2>&1)" = small.-3.png ] || fail "--frames -3 wrote: $(ls "$work/negative" 2>&1)"

# Away from a terminal the progress is one line per frame, naming the scene and the frame, with
# no bar drawn over itself.
"$render" "$data/small.json" -o "$work/frames" --frames 2-3 2>"$work/progress" || fail "frames 2-3"
grep -q $'\r' "$work/progress" && fail "progress drawn with carriage returns into a file"
[ "$(grep -c "rendered$" "$work/progress")" = 2 ] || fail "not one progress line per frame: $(cat "$work/progress")"
for frame in 2 3; do
    grep -qx "small, frame $frame rendered" "$work/progress" || fail "no progress line for frame $frame"
done
# On a terminal (script gives the command one) a bar drawn over itself, its line ended before
# the output shader's message.
if command -v script >/dev/null; then
    script -qec "'$render' '$data/small.json' -o '$work/terminal' --frames 2-3" /dev/null \
        >"$work/terminal.log" 2>&1 || fail "rendering on a terminal"
    grep -q $'\r' "$work/terminal.log" || fail "no bar drawn over itself on a terminal"
    for frame in 2 3; do
        tr '\r' '\n' <"$work/terminal.log" | grep -qx "small, frame $frame \[#*\] 100%" ||
            fail "no progress bar for frame $frame on a terminal: $(cat -A "$work/terminal.log")"
    done
    grep -q '%info:' "$work/terminal.log" && fail "a message printed on the progress bar's line"
fi

# Paths that are no scene files say what they are.
expect_failure "a folder" "is a folder, not a scene file" "$data"
expect_failure "a device" "/dev/zero: is a device, not a scene file" /dev/zero

# A picture that cannot be written: a non-zero status, a message naming the file, and the
# previous picture (where there was one) left whole. None of these needs root to fail.
good="$work/one/small.1.png"
touch "$work/a_file"
expect_failure "a folder under a file" "$work/a_file/sub/small.1.png: cannot create the picture" \
    "$data/small.json" -o "$work/a_file/sub"
mkdir -p "$work/full" && ln -s /dev/full "$work/full/small.1.png"
expect_failure "a full disk" "small.1.png: cannot write the picture (No space left on device)" \
    "$data/small.json" -o "$work/full"
mkdir -p "$work/limited" && cp "$good" "$work/limited/small.1.png"
[ "$(stat -c %s "$good")" -gt 2048 ] || fail "the picture is too small to pass the size limit"
(
    ulimit -f 2 # 2048 bytes
    "$render" "$data/small.json" -o "$work/limited" >"$work/out" 2>&1
) && fail "past the file-size limit: exit status 0"
grep -q "small.1.png: cannot write the picture (File too large)" "$work/out" ||
    fail "past the file-size limit: no message naming the file: $(cat "$work/out")"
cmp -s "$good" "$work/limited/small.1.png" || fail "past the file-size limit: the previous picture changed"
[ "$(ls -A "$work/limited")" = small.1.png ] || fail "past the file-size limit: left $(ls -A "$work/limited")"
if [ "$(id -u)" -ne 0 ]; then # permissions do not stop root
    mkdir -p "$work/read_only" && chmod 555 "$work/read_only"
    expect_failure "a read-only folder" "small.1.png: cannot create the picture" \
        "$data/small.json" -o "$work/read_only"
fi

# An output shader that could not write its file: every frame is still rendered, then the
# status says so.
"$render" "$own_data/unwritable_output.json" -o "$work/shader_failed" --frames 1-2 >"$work/out" 2>&1 &&
    fail "a failed output shader: exit status 0"
grep -q "Could not write file </no/such/folder/frame" "$work/out" ||
    fail "a failed output shader: the shader's message is missing: $(cat "$work/out")"
grep -q "output shader \"nowhere\" failed on frame 1" "$work/out" ||
    fail "a failed output shader: the command does not say so: $(cat "$work/out")"
for frame in 1 2; do
    [ -s "$work/shader_failed/unwritable_output.$frame.png" ] || fail "no picture for frame $frame"
done
# The same on a full disk.
mkdir -p "$work/shader_full" && ln -s /dev/full "$work/shader_full/frame.0001.tga"
sed "s|/no/such/folder/frame|$work/shader_full/frame|" "$own_data/unwritable_output.json" \
    >"$work/shader_full/full_disk.json"
"$render" "$work/shader_full/full_disk.json" -o "$work/shader_full" >"$work/out" 2>&1 &&
    fail "an output shader on a full disk: exit status 0"
grep -q "output shader \"nowhere\" failed on frame 1" "$work/out" ||
    fail "an output shader on a full disk: the command does not say so: $(cat "$work/out")"

[ $failures -eq 0 ] && echo "render command: all checks passed"
exit $((failures > 0))
