// The two SGI front ends: the picture row by row, bottom first, channel by channel into the SGI
// image library, with 1-byte or 2-byte values.
#include <type_traits>
#include <vector>

#include "pixel_rows.h"
#include "sgi_image.h"
#include "writer_frame.h"

namespace {

// A row's r, g, b values into the first three runs, one pixel at a time.
template <class Value>
void split_strided(const PictureSource<Value>& source, const Value* in,
                   uint16_t* const (&runs)[4]) {
    for (size_t x = 0; x < source.width; ++x) {
        const Value* p = in + x * source.pixel_step;
        runs[0][x] = p[source.red()];
        runs[1][x] = p[1];
        runs[2][x] = p[source.blue()];
    }
}

// With `Bytes` (1 or 2) per value.
template <class Value, int Bytes>
bool write_sgi(const WriterCall& call, const PictureSource<Value>& source) {
    const int channels = source.alpha != nullptr ? 4 : 3;
    // Taken before the file is opened, so that memory running out leaves nothing to undo.
    std::vector<uint16_t> row(source.width * channels);
    SgiImage* image = iopen(call.path, "w", sgi_type(call.option != 0, Bytes), 3, call.width,
                            call.height, channels);
    if (image == nullptr) return false;
    uint16_t* const runs[4] = {row.data(), row.data() + source.width, row.data() + 2 * source.width,
                               row.data() + 3 * source.width};
    for (size_t y = 0; y < source.height; ++y) {
        const size_t from_top = source.height - 1 - y;
        const Value* in = source.pixel_row(from_top);
        bool split = false;
        if constexpr (std::is_same_v<Value, uint8_t>) {
            if (source.pixel_step == 3) {
                split_pixel_channels(in, source.width, runs[source.red()], runs[1],
                                     runs[source.blue()]);
                split = true;
            }
        }
        if (!split) split_strided(source, in, runs);
        if (channels == 4) {
            const Value* a = source.alpha_row(from_top);
            for (size_t x = 0; x < source.width; ++x)
                runs[3][x] = a[x * source.alpha_step];
        }
        for (int z = 0; z < channels; ++z) {
            if (putrow(image, runs[z], int(y), z) != call.width) {
                image->discard = true;
                iclose(image);
                return false;
            }
        }
    }
    return iclose(image) == 0;
}

} // namespace

int write_sgi_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_sgi<uint8_t, 1>);
}

int write_sgi16_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint16_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_sgi<uint16_t, 2>);
}
