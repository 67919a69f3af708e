// How every writer reads the caller's picture: rows of `width` pixels `pixel_step` values apart,
// the top row first unless flipped, channels r, g, b or, swapped, b, g, r.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pixel_rows.h"

template <class Value> struct PictureSource {
    const Value* pixels = nullptr;
    const Value* alpha = nullptr; // null: no alpha channel
    size_t pixel_step = 3;
    size_t alpha_step = 1;
    size_t width = 0;
    size_t height = 0;
    bool flip = false; // the buffer's first row is the picture's bottom row
    bool swap = false; // a pixel's channels lie b, g, r

    size_t buffer_row(size_t row_from_top) const {
        return flip ? height - 1 - row_from_top : row_from_top;
    }
    const Value* pixel_row(size_t row_from_top) const {
        return pixels + buffer_row(row_from_top) * width * pixel_step;
    }
    // The row a writer going bottom first takes after `row_from_top`; null after the top row.
    // For fetching it ahead.
    const Value* pixel_row_above(size_t row_from_top) const {
        return row_from_top > 0 ? pixel_row(row_from_top - 1) : nullptr;
    }
    const Value* alpha_row(size_t row_from_top) const {
        return alpha + buffer_row(row_from_top) * width * alpha_step;
    }
    const Value* alpha_row_above(size_t row_from_top) const {
        return row_from_top > 0 ? alpha_row(row_from_top - 1) : nullptr;
    }
    size_t red() const { return swap ? 2 : 0; }
    size_t blue() const { return swap ? 0 : 2; }
    // Whether a row is already r, g, b values with nothing between pixels.
    bool rows_packed() const { return pixel_step == 3 && !swap; }
    // Whether the pixels are four values each, the alpha value in place after the colour.
    bool alpha_interleaved() const {
        return alpha == pixels + 3 && pixel_step == 4 && alpha_step == 4;
    }
};

// Copies row `row_from_top` into `out` as `out_step`-value pixels in the channel order `order`
// (0 r, 1 g, 2 b for the three places), with the alpha value in place 3 when `with_alpha`.
// `ahead`: the row gathered next, where the caller knows it (see pixel_rows.h).
template <class Value, class Out>
void gather_row(const PictureSource<Value>& source, size_t row_from_top, Out* out, size_t out_step,
                const int (&order)[3], bool with_alpha, const Value* ahead = nullptr) {
    const Value* in = source.pixel_row(row_from_top);
    const size_t step = source.pixel_step;
    auto offset_of = [&](int channel) {
        return channel == 1 ? size_t(1) : channel == 0 ? source.red() : source.blue();
    };
    const size_t c0 = offset_of(order[0]), c1 = offset_of(order[1]), c2 = offset_of(order[2]);
    // Packed bytes in to packed bytes out: the row as it is, or its channels reversed at once.
    if constexpr (std::is_same_v<Value, uint8_t> && std::is_same_v<Out, uint8_t>) {
        const bool same = c0 == 0 && c1 == 1 && c2 == 2, reversed = c0 == 2 && c1 == 1 && c2 == 0;
        if (step == 3 && out_step == 3 && !with_alpha) {
            if (same) {
                std::memcpy(out, in, 3 * source.width);
                return;
            }
            if (reversed) {
                reverse_pixel_channels(in, out, source.width, ahead);
                return;
            }
        }
        // With alpha: four values in place, or three beside a run of alpha values.
        if (out_step == 4 && with_alpha && (same || reversed)) {
            if (source.alpha_interleaved()) {
                if (same)
                    std::memcpy(out, in, 4 * source.width);
                else
                    reverse_rgba_channels(in, out, source.width, ahead);
                return;
            }
            if (step == 3 && source.alpha_step == 1) {
                interleave_alpha(in, source.alpha_row(row_from_top), source.width, out, reversed,
                                 ahead);
                return;
            }
        }
    }
    for (size_t x = 0; x < source.width; ++x, in += step, out += out_step) {
        out[0] = static_cast<Out>(in[c0]);
        out[1] = static_cast<Out>(in[c1]);
        out[2] = static_cast<Out>(in[c2]);
    }
    if (!with_alpha) return;
    const Value* alpha = source.alpha_row(row_from_top);
    out -= out_step * source.width;
    for (size_t x = 0; x < source.width; ++x, alpha += source.alpha_step, out += out_step)
        out[3] = static_cast<Out>(*alpha);
}

constexpr int order_rgb[3] = {0, 1, 2};
constexpr int order_bgr[3] = {2, 1, 0};

// The writer arguments as a source, when they describe a picture the format can hold:
// sizes within [0, max_width] x [0, max_height], steps that cover a pixel, pixels present.
template <class Value>
bool make_picture_source(const void* pixels, int pixel_step, const void* alpha, int alpha_step,
                         int width, int height, int flip, int swap, long long max_width,
                         long long max_height, PictureSource<Value>& source) {
    if (width < 0 || height < 0 || width > max_width || height > max_height) return false;
    const bool empty = width == 0 || height == 0;
    if (!empty && (pixels == nullptr || pixel_step < 3)) return false;
    if (!empty && alpha != nullptr && alpha_step < 1) return false;
    source.pixels = static_cast<const Value*>(pixels);
    source.alpha = static_cast<const Value*>(alpha);
    source.pixel_step = static_cast<size_t>(pixel_step > 0 ? pixel_step : 3);
    source.alpha_step = static_cast<size_t>(alpha_step > 0 ? alpha_step : 1);
    source.width = static_cast<size_t>(width);
    source.height = static_cast<size_t>(height);
    source.flip = flip != 0;
    source.swap = swap != 0;
    return true;
}
