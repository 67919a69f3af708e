// What every writer does around its format: it takes the arguments as a picture source when they
// describe a picture the format can hold, and takes memory that runs out as a file not written.
// Nothing is left of a file given up that way: an unfinished OutputFile removes its temporary file
// and keeps the previous one.
#pragma once

#include <new>

#include "image_writer.h"
#include "picture_source.h"

// The writer arguments, whole.
struct WriterCall {
    const char* path;
    const char* comment;
    float pixel_aspect;
    const void* pixels;
    int pixel_step;
    const void* alpha;
    int alpha_step;
    int width, height, option, flip, swap;
};

#define IMAGE_WRITER_CALL                                                                          \
    WriterCall {                                                                                   \
        path, comment, pixel_aspect, pixels, pixel_step, alpha, alpha_step, width, height, option, \
            flip, swap                                                                             \
    }

// What a format can hold.
struct FormatLimits {
    long long max_width, max_height;
    bool keeps_alpha; // false: the alpha values are not read
};

// Runs write(call, source), which returns whether it wrote the whole file: 1 when it did, 0 when
// it did not, when the arguments describe no picture the format can hold, or when memory ran out.
template <class Value, class Write>
int run_writer(const WriterCall& call, const FormatLimits& limits, Write write) {
    PictureSource<Value> source;
    if (call.path == nullptr || *call.path == '\0' ||
        !make_picture_source(call.pixels, call.pixel_step,
                             limits.keeps_alpha ? call.alpha : nullptr, call.alpha_step, call.width,
                             call.height, call.flip, call.swap, limits.max_width, limits.max_height,
                             source))
        return 0;
    try {
        return write(call, source) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
