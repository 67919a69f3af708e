#include "pixel_rows.h"

#include <tmmintrin.h>

namespace {

void reverse_plain(const uint8_t* in, uint8_t* out, size_t first, size_t pixels) {
    for (size_t i = first; i < pixels; ++i) {
        out[3 * i] = in[3 * i + 2];
        out[3 * i + 1] = in[3 * i + 1];
        out[3 * i + 2] = in[3 * i];
    }
}

template <class Out>
void split_plain(const uint8_t* in, size_t first, size_t pixels, Out* a, Out* b, Out* c) {
    for (size_t i = first; i < pixels; ++i) {
        a[i] = in[3 * i];
        b[i] = in[3 * i + 1];
        c[i] = in[3 * i + 2];
    }
}

void split_wide_plain(const uint16_t* in, size_t first, size_t pixels, uint8_t* a, uint8_t* b,
                      uint8_t* c) {
    uint8_t* outs[3] = {a, b, c};
    for (size_t i = first; i < pixels; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            const uint16_t value = in[3 * i + channel];
            outs[channel][2 * i] = static_cast<uint8_t>(value >> 8);
            outs[channel][2 * i + 1] = static_cast<uint8_t>(value);
        }
}

// Five pixels per sixteen-byte step: the sixteenth byte stored is the next step's first, which
// that step (or the plain tail) writes again.
[[gnu::target("ssse3")]] void reverse_ssse3(const uint8_t* in, uint8_t* out, size_t pixels,
                                            const uint8_t* ahead) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t i = 0;
    for (; 3 * i + 16 <= 3 * pixels; i += 5) {
        __builtin_prefetch(ahead + 3 * i);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_shuffle_epi8(v, order));
    }
    reverse_plain(in, out, i, pixels);
}

// Masks that pick, out of three sixteen-byte blocks, the bytes `source(channel, k)` for k = 0..15
// of each channel: masks[channel][block] keeps those that lie in that block.
struct SplitMasks {
    __m128i masks[3][3];
};

template <class Source> SplitMasks split_masks(Source source) {
    SplitMasks made;
    for (int channel = 0; channel < 3; ++channel)
        for (int block = 0; block < 3; ++block) {
            alignas(16) int8_t m[16];
            for (int k = 0; k < 16; ++k) {
                const int at = source(channel, k) - 16 * block;
                m[k] = at >= 0 && at < 16 ? int8_t(at) : int8_t(-128);
            }
            made.masks[channel][block] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        }
    return made;
}

// Sixteen bytes of one channel out of 48 bytes of pixels.
[[gnu::target("ssse3")]] inline __m128i gather_channel(const __m128i (&blocks)[3],
                                                       const __m128i (&masks)[3]) {
    return _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(blocks[0], masks[0]), _mm_shuffle_epi8(blocks[1], masks[1])),
        _mm_shuffle_epi8(blocks[2], masks[2]));
}

[[gnu::target("ssse3")]] inline void load_blocks(const void* in, __m128i (&blocks)[3]) {
    const __m128i* at = static_cast<const __m128i*>(in);
    for (int block = 0; block < 3; ++block)
        blocks[block] = _mm_loadu_si128(at + block);
}

// Byte k of channel c lies at 3k + c.
const SplitMasks& byte_masks() {
    static const SplitMasks made = split_masks([](int channel, int k) { return 3 * k + channel; });
    return made;
}

// Sixteen pixels (48 bytes) per step: each channel gathered from the three blocks, widened or not.
template <class Out>
[[gnu::target("ssse3")]] void split_ssse3(const uint8_t* in, size_t pixels, Out* a, Out* b, Out* c,
                                          const uint8_t* ahead) {
    const SplitMasks& m = byte_masks();
    Out* outs[3] = {a, b, c};
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        __builtin_prefetch(ahead + 3 * i);
        __m128i blocks[3];
        load_blocks(in + 3 * i, blocks);
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i bytes = gather_channel(blocks, m.masks[channel]);
            __m128i* out = reinterpret_cast<__m128i*>(outs[channel] + i);
            if constexpr (sizeof(Out) == 1) {
                _mm_storeu_si128(out, bytes);
            } else {
                _mm_storeu_si128(out, _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(bytes, zero));
            }
        }
    }
    split_plain(in, i, pixels, a, b, c);
}

// Eight pixels (48 bytes) per step. Value k of channel c is the 16-bit value 3k + c; its high
// byte, stored first, lies at 2(3k + c) + 1.
[[gnu::target("ssse3")]] void split_wide_ssse3(const uint16_t* in, size_t pixels, uint8_t* a,
                                               uint8_t* b, uint8_t* c, const uint8_t* ahead) {
    static const SplitMasks m = split_masks(
        [](int channel, int k) { return 2 * (3 * (k / 2) + channel) + (k % 2 == 0 ? 1 : 0); });
    uint8_t* outs[3] = {a, b, c};
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        __builtin_prefetch(ahead + 6 * i);
        __m128i blocks[3];
        load_blocks(in + 3 * i, blocks);
        for (int channel = 0; channel < 3; ++channel)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[channel] + 2 * i),
                             gather_channel(blocks, m.masks[channel]));
    }
    split_wide_plain(in, i, pixels, a, b, c);
}

const bool has_ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

// Where the steps fetch ahead: the row given, or without one the row itself, which costs nothing.
const uint8_t* ahead_of(const void* ahead, const void* in) {
    return static_cast<const uint8_t*>(ahead != nullptr ? ahead : in);
}

} // namespace

void reverse_pixel_channels(const uint8_t* in, uint8_t* out, size_t pixels, const void* ahead) {
    if (has_ssse3)
        reverse_ssse3(in, out, pixels, ahead_of(ahead, in));
    else
        reverse_plain(in, out, 0, pixels);
}

void split_pixel_channels(const uint8_t* in, size_t pixels, uint16_t* first, uint16_t* second,
                          uint16_t* third, const void* ahead) {
    if (has_ssse3)
        split_ssse3(in, pixels, first, second, third, ahead_of(ahead, in));
    else
        split_plain(in, 0, pixels, first, second, third);
}

void split_pixel_bytes(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                       uint8_t* third, const void* ahead) {
    if (has_ssse3)
        split_ssse3(in, pixels, first, second, third, ahead_of(ahead, in));
    else
        split_plain(in, 0, pixels, first, second, third);
}

void split_wide_pixels_big_endian(const uint16_t* in, size_t pixels, uint8_t* first,
                                  uint8_t* second, uint8_t* third, const void* ahead) {
    if (has_ssse3)
        split_wide_ssse3(in, pixels, first, second, third, ahead_of(ahead, in));
    else
        split_wide_plain(in, 0, pixels, first, second, third);
}
