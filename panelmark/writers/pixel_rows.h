// Whole rows of pixels reordered at once, for the writers' common cases: three-value pixels with
// nothing between them, with or without a run of alpha values beside them, and four-value pixels
// with the alpha in place. Each has a plain form and, where the processor has it, one that moves
// sixteen bytes at a time; both give the same bytes.
//
// `ahead`, where given, is the row to be reordered next (as many bytes as this one): it is
// fetched into the caches while this one is reordered, step for step. The processor's own
// fetching ahead follows a row but not the jump to the next one, which for rows written bottom
// first lies before it in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// The lowest and highest values a reordering met (16-bit values as numbers, whatever order their
// bytes are stored in), for a caller that asks: taken as the values pass, with no second pass.
struct ValueRange {
    uint16_t lowest = 0xFFFF, highest = 0;
};

// r, g, b pixels to b, g, r (and back): out[3i + c] = in[3i + 2 - c].
void reverse_pixel_channels(const uint8_t* in, uint8_t* out, size_t pixels,
                            const void* ahead = nullptr);

// r, g, b pixels (channel c at in[3i + c]) to three runs of 16-bit values, one per channel.
void split_pixel_channels(const uint8_t* in, size_t pixels, uint16_t* first, uint16_t* second,
                          uint16_t* third, const void* ahead = nullptr);

// The same into three runs of bytes.
void split_pixel_bytes(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                       uint8_t* third, const void* ahead = nullptr, ValueRange* range = nullptr);

// 16-bit r, g, b pixels to three runs of big-endian 16-bit values, two bytes each.
void split_wide_pixels_big_endian(const uint16_t* in, size_t pixels, uint8_t* first,
                                  uint8_t* second, uint8_t* third, const void* ahead = nullptr,
                                  ValueRange* range = nullptr);

// r, g, b pixels and a run of alpha values to r, g, b, a pixels, or b, g, r, a with `reverse`.
void interleave_alpha(const uint8_t* rgb, const uint8_t* alpha, size_t pixels, uint8_t* out,
                      bool reverse, const void* ahead = nullptr);

// r, g, b, a pixels to b, g, r, a (and back).
void reverse_rgba_channels(const uint8_t* in, uint8_t* out, size_t pixels,
                           const void* ahead = nullptr);

// r, g, b, a pixels to r, g, b pixels and a run of alpha values.
void separate_alpha(const uint8_t* in, size_t pixels, uint8_t* rgb, uint8_t* alpha);

// r, g, b, a pixels to four runs of bytes, one per channel.
void split_rgba_bytes(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                      uint8_t* third, uint8_t* fourth, const void* ahead = nullptr,
                      ValueRange* range = nullptr);

// 16-bit r, g, b, a pixels to four runs of big-endian 16-bit values.
void split_wide_rgba_big_endian(const uint16_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                                uint8_t* third, uint8_t* fourth, const void* ahead = nullptr,
                                ValueRange* range = nullptr);

// 16-bit values to big-endian bytes.
void store_big_endian(const uint16_t* in, size_t count, uint8_t* out, const void* ahead = nullptr,
                      ValueRange* range = nullptr);
