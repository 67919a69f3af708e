#!/usr/bin/env bash
# The output shaders inside the stand-in renderer: a small scene whose ball ShowHide marks, whose
# frame MultiFormat writes in every format and whose depth Zpictopic turns into a picture. Every
# lossless file must show the renderer's own picture (which rounds where the writers truncate, so
# within one level), the right way up.
set -euo pipefail
render=$1
scene=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$render" "$scene" -o . >log.txt 2>&1 || { cat log.txt; exit 1; }
fail() { echo "FAIL: $*" >&2; cat log.txt >&2; exit 1; }

expected="Writing file <frames.0003.pic>
Writing file <frames.0003.tga>
Writing file <frames.0003.tif>
Writing file <frames.0003.jpg>
Writing file <frames.0003.yuv>
Writing file <frames.0003.bmp>
Writing file <frames.0003.sgi>"
[ "$(grep -o 'Writing file <[^>]*>' log.txt)" = "$expected" ] || fail "the files written, in order"

oiiotool output_small.3.png --ch R,G,B -o picture.png
for file in frames.0003.pic frames.0003.tga frames.0003.tif frames.0003.bmp frames.0003.sgi; do
    idiff -q -fail 0.0040 -warn 0.0040 picture.png "$file" >/dev/null || fail "$file differs"
done

djpeg -outfile decoded.ppm frames.0003.jpg
[ "$(head -c 2 decoded.ppm)" = "P6" ] && grep -aq "^48 30$" decoded.ppm || fail "the JPEG file"
[ "$(stat -c %s frames.0003.yuv)" -eq $((30 * 48 * 2)) ] || fail "the YUV file's size"

# The ball, and only the ball, is magenta, in the picture and in the files alike.
count() { oiiotool "$1" --colorcount "1,0,1" 2>/dev/null | awk '{print $1}'; }
marked=$(count picture.png)
[ "$marked" -gt 20 ] || fail "ShowHide marked $marked pixels"
[ "$(count frames.0003.tga)" -eq "$marked" ] || fail "the TGA file's marked pixels"

# The depth picture: grey, with more than one level.
stats=$(oiiotool --info --stats depth.3.pic)
grep -q "Monochrome: Yes" <<<"$stats" || fail "the depth picture is not grey"
grep -q "Constant: No" <<<"$stats" || fail "the depth picture is uniform"
echo "ok"
