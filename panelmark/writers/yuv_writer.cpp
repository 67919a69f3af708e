// Raw 8-bit 4:2:2 video rows, top first: groups Cb, Y0, Cr, Y1 per pair of pixels, BT.601 studio
// range in 16.16 fixed point, with the remainders and the chroma filter carried along the file.
#include <vector>

#include "output_file.h"
#include "writer_frame.h"
#include "yuv_conversion.h"

namespace {

bool write_yuv(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const size_t pairs = (source.width + 1) / 2;
    std::vector<uint8_t> data(source.height * pairs * 4);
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
    return file.open(call.path) && file.write(data.data(), data.size()) && file.finish();
}

} // namespace

int write_yuv_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {INT32_MAX, INT32_MAX, false}, write_yuv);
}
