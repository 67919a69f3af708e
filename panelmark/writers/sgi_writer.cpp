// The two SGI front ends: the picture row by row, bottom first, channel by channel into the SGI
// image library, with 1-byte or 2-byte values. Verbatim rows are split straight into the blocks
// the library writes them from; run-length rows go through its 16-bit rows.
#include <cstring>
#include <type_traits>
#include <vector>

#include "byte_order.h"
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

// A value as the verbatim planes store it: one byte, or two big-endian.
template <class Value> void store_value(uint8_t* at, Value value) {
    if constexpr (std::is_same_v<Value, uint8_t>)
        *at = value;
    else
        put_big16(at, value);
}

// Row `from_top` into the stored rows of its planes (r, g, b, then alpha when there is one).
// Returns how many planes, from the first, `found` holds the extremes of: those whose reordering
// finds them as it goes.
template <class Value>
int store_row(const PictureSource<Value>& source, size_t from_top, uint8_t* const (&planes)[4],
              ValueRange& found) {
    constexpr size_t bytes = sizeof(Value);
    const Value* in = source.pixel_row(from_top);
    if (source.alpha_interleaved()) {
        const Value* ahead = source.pixel_row_above(from_top);
        uint8_t* const first = source.swap ? planes[2] : planes[0];
        uint8_t* const third = source.swap ? planes[0] : planes[2];
        if constexpr (std::is_same_v<Value, uint8_t>)
            split_rgba_bytes(in, source.width, first, planes[1], third, planes[3], ahead, &found);
        else
            split_wide_rgba_big_endian(in, source.width, first, planes[1], third, planes[3], ahead,
                                       &found);
        return 4;
    }
    int covered = 0;
    if (source.pixel_step == 3) {
        const Value* ahead = source.pixel_row_above(from_top);
        uint8_t* const r = planes[0];
        uint8_t* const b = planes[2];
        uint8_t* const first = source.swap ? b : r;
        uint8_t* const third = source.swap ? r : b;
        if constexpr (std::is_same_v<Value, uint8_t>)
            split_pixel_bytes(in, source.width, first, planes[1], third, ahead, &found);
        else
            split_wide_pixels_big_endian(in, source.width, first, planes[1], third, ahead, &found);
        covered = 3;
    } else {
        for (size_t x = 0; x < source.width; ++x) {
            const Value* p = in + x * source.pixel_step;
            store_value(planes[0] + bytes * x, p[source.red()]);
            store_value(planes[1] + bytes * x, p[1]);
            store_value(planes[2] + bytes * x, p[source.blue()]);
        }
    }
    if (source.alpha == nullptr) return covered;
    const Value* a = source.alpha_row(from_top);
    if (source.alpha_step == 1) {
        if constexpr (std::is_same_v<Value, uint8_t>) {
            std::memcpy(planes[3], a, source.width);
            return covered;
        } else {
            // The alpha values' extremes join the colours' where those were found.
            store_big_endian(a, source.width, planes[3], source.alpha_row_above(from_top),
                             covered == 3 ? &found : nullptr);
            return covered == 3 ? 4 : 0;
        }
    }
    for (size_t x = 0; x < source.width; ++x)
        store_value(planes[3] + bytes * x, a[x * source.alpha_step]);
    return covered;
}

template <class Value>
bool write_verbatim_rows(SgiImage* image, const PictureSource<Value>& source, int channels) {
    for (size_t y = 0; y < source.height; ++y) {
        uint8_t* planes[4] = {};
        for (int z = 0; z < channels; ++z)
            if ((planes[z] = stored_row(image, int(y), z)) == nullptr) return false;
        ValueRange found;
        const int covered = store_row(source, source.height - 1 - y, planes, found);
        for (int z = 0; z < channels; ++z) {
            const int put = z < covered ? put_stored_row(image, z, found.lowest, found.highest)
                                        : put_stored_row(image, z);
            if (put != int(source.width)) return false;
        }
    }
    return true;
}

template <class Value>
bool write_run_length_rows(SgiImage* image, const PictureSource<Value>& source, int channels,
                           std::vector<uint16_t>& row) {
    uint16_t* const runs[4] = {row.data(), row.data() + source.width, row.data() + 2 * source.width,
                               row.data() + 3 * source.width};
    for (size_t y = 0; y < source.height; ++y) {
        const size_t from_top = source.height - 1 - y;
        const Value* in = source.pixel_row(from_top);
        bool split = false;
        if constexpr (std::is_same_v<Value, uint8_t>) {
            if (source.pixel_step == 3) {
                split_pixel_channels(in, source.width, runs[source.red()], runs[1],
                                     runs[source.blue()], source.pixel_row_above(from_top));
                split = true;
            }
        }
        if (!split) split_strided(source, in, runs);
        if (channels == 4) {
            const Value* a = source.alpha_row(from_top);
            for (size_t x = 0; x < source.width; ++x)
                runs[3][x] = a[x * source.alpha_step];
        }
        for (int z = 0; z < channels; ++z)
            if (putrow(image, runs[z], int(y), z) != int(source.width)) return false;
    }
    return true;
}

// With `Bytes` (1 or 2) per value.
template <class Value, int Bytes>
bool write_sgi(const WriterCall& call, const PictureSource<Value>& source) {
    const int channels = source.alpha != nullptr ? 4 : 3;
    const bool run_length = call.option != 0;
    // Taken before the file is opened, so that memory running out leaves nothing to undo.
    std::vector<uint16_t> row(run_length ? source.width * channels : 0);
    SgiImage* image =
        iopen(call.path, "w", sgi_type(run_length, Bytes), 3, call.width, call.height, channels);
    if (image == nullptr) return false;
    const bool written = run_length ? write_run_length_rows(image, source, channels, row)
                                    : write_verbatim_rows(image, source, channels);
    if (!written) image->discard = true;
    return iclose(image) == 0 && written;
}

} // namespace

int write_sgi_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_sgi<uint8_t, 1>);
}

int write_sgi16_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint16_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_sgi<uint16_t, 2>);
}
