// Raw 8-bit 4:2:2 video rows, top first: groups Cb, Y0, Cr, Y1 per pair of pixels, BT.601 studio
// range in 16.16 fixed point, with the remainders and the chroma filter carried along the file.
#include <vector>

#include "image_writer.h"
#include "output_file.h"
#include "picture_source.h"
#include "yuv_conversion.h"

int write_yuv_image(IMAGE_WRITER_ARGUMENTS) {
    (void)comment;
    (void)pixel_aspect;
    (void)alpha;
    (void)option;
    PictureSource<uint8_t> source;
    if (path == nullptr || *path == '\0' ||
        !make_picture_source(pixels, pixel_step, nullptr, alpha_step, width, height, flip, swap,
                             INT32_MAX, INT32_MAX, source))
        return 0;
    const size_t pairs = (source.width + 1) / 2;
    std::vector<uint8_t> data;
    try {
        data.resize(source.height * pairs * 4);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    YuvEncoder encoder;
    uint8_t* out = data.data();
    for (size_t row = 0; row < source.height; ++row) {
        const uint8_t* in = source.pixel_row(row);
        for (size_t x = 0; x < source.width; x += 2, out += 4) {
            const uint8_t* p = in + x * source.pixel_step;
            const uint8_t* q = x + 1 < source.width ? p + source.pixel_step : p;
            encoder.pair(YuvPixel{p[source.red()], p[1], p[source.blue()]},
                         YuvPixel{q[source.red()], q[1], q[source.blue()]}, out);
        }
    }
    OutputFile file;
    if (!file.open(path) || !file.write(data.data(), data.size())) return 0;
    return file.finish() ? 1 : 0;
}
