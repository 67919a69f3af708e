// The two SGI front ends: the picture row by row, bottom first, channel by channel into the SGI
// image library, with 1-byte or 2-byte values.
#include <new>
#include <vector>

#include "image_writer.h"
#include "picture_source.h"
#include "sgi_image.h"

namespace {

template <class Value>
int write_sgi(const char* path, const void* pixels, int pixel_step, const void* alpha,
              int alpha_step, int width, int height, int option, int flip, int swap, int bytes) {
    PictureSource<Value> source;
    if (path == nullptr || *path == '\0' ||
        !make_picture_source(pixels, pixel_step, alpha, alpha_step, width, height, flip, swap,
                             65535, 65535, source))
        return 0;
    const int channels = source.alpha != nullptr ? 4 : 3;
    SgiImage* image = iopen(path, "w", sgi_type(option != 0, bytes), 3, width, height, channels);
    if (image == nullptr) return 0;
    std::vector<uint16_t> row;
    try {
        row.resize(source.width * channels);
    } catch (const std::bad_alloc&) {
        image->discard = true;
        iclose(image);
        return 0;
    }
    uint16_t* runs[4] = {row.data(), row.data() + source.width, row.data() + 2 * source.width,
                         row.data() + 3 * source.width};
    for (size_t y = 0; y < source.height; ++y) {
        const size_t from_top = source.height - 1 - y;
        const Value* in = source.pixel_row(from_top);
        for (size_t x = 0; x < source.width; ++x) {
            const Value* p = in + x * source.pixel_step;
            runs[0][x] = p[source.red()];
            runs[1][x] = p[1];
            runs[2][x] = p[source.blue()];
        }
        if (channels == 4) {
            const Value* a = source.alpha_row(from_top);
            for (size_t x = 0; x < source.width; ++x)
                runs[3][x] = a[x * source.alpha_step];
        }
        for (int z = 0; z < channels; ++z) {
            if (putrow(image, runs[z], int(y), z) != width) {
                image->discard = true;
                iclose(image);
                return 0;
            }
        }
    }
    return iclose(image) == 0 ? 1 : 0;
}

} // namespace

int write_sgi_image(IMAGE_WRITER_ARGUMENTS) {
    (void)comment;
    (void)pixel_aspect;
    return write_sgi<uint8_t>(path, pixels, pixel_step, alpha, alpha_step, width, height, option,
                              flip, swap, 1);
}

int write_sgi16_image(IMAGE_WRITER_ARGUMENTS) {
    (void)comment;
    (void)pixel_aspect;
    return write_sgi<uint16_t>(path, pixels, pixel_step, alpha, alpha_step, width, height, option,
                               flip, swap, 2);
}
