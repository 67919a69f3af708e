/*
 * Reorders rows of 3-byte pixels, either exchanging the first and third channel or splitting the
 * channels into three 16-bit runs. Each public function picks an SSSE3 loop or a plain one from a
 * processor check made once at startup. The SSSE3 loops run while a full step fits and hand the
 * remaining pixels to the plain loop, starting at the index they reached.
 */
#include "pixel_rows.h"

#include <tmmintrin.h>

namespace {

// The two rows must not be the same memory: out[3i] is written before in[3i] is read.
void reverse_plain(const uint8_t* in, uint8_t* out, size_t first, size_t pixels) {
    for (size_t i = first; i < pixels; ++i) {
        out[3 * i] = in[3 * i + 2];
        out[3 * i + 1] = in[3 * i + 1];
        out[3 * i + 2] = in[3 * i];
    }
}

void split_plain(const uint8_t* in, size_t first, size_t pixels, uint16_t* a, uint16_t* b,
                 uint16_t* c) {
    for (size_t i = first; i < pixels; ++i) {
        a[i] = in[3 * i];
        b[i] = in[3 * i + 1];
        c[i] = in[3 * i + 2];
    }
}

// Five pixels per sixteen-byte step: the sixteenth byte stored is the next step's first, which
// that step (or the plain tail) writes again.
[[gnu::target("ssse3")]] void reverse_ssse3(const uint8_t* in, uint8_t* out, size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t i = 0;
    // The bound keeps the 16-byte load and store inside the row. With 6 pixels (18 bytes) one step
    // does pixels 0 to 4 and the plain loop the last; with 5 pixels (15 bytes) no step fits.
    for (; 3 * i + 16 <= 3 * pixels; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_shuffle_epi8(v, order));
    }
    reverse_plain(in, out, i, pixels);
}

// Sixteen pixels (48 bytes) per step: each channel gathered from the three blocks, then widened.
[[gnu::target("ssse3")]] void split_ssse3(const uint8_t* in, size_t pixels, uint16_t* a,
                                          uint16_t* b, uint16_t* c) {
    // Byte k of channel ch lies at 3k + ch: block 0 holds k <= 5 - (ch > 0), and so on.
    auto mask = [](int channel, int block) {
        alignas(16) int8_t m[16];
        for (int k = 0; k < 16; ++k) {
            const int at = 3 * k + channel - 16 * block;
            // A shuffle index with its top bit set gives a zero byte, so the three shuffled blocks
            // can be joined by OR. For channel 1, k = 5 lies at byte 16: index 0 in block 1, -128
            // in the other two.
            m[k] = at >= 0 && at < 16 ? int8_t(at) : int8_t(-128);
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    };
    __m128i masks[3][3];
    for (int channel = 0; channel < 3; ++channel)
        for (int block = 0; block < 3; ++block)
            masks[channel][block] = mask(channel, block);
    uint16_t* outs[3] = {a, b, c};
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m128i* at = reinterpret_cast<const __m128i*>(in + 3 * i);
        const __m128i blocks[3] = {_mm_loadu_si128(at), _mm_loadu_si128(at + 1),
                                   _mm_loadu_si128(at + 2)};
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i bytes =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(blocks[0], masks[channel][0]),
                                          _mm_shuffle_epi8(blocks[1], masks[channel][1])),
                             _mm_shuffle_epi8(blocks[2], masks[channel][2]));
            __m128i* out = reinterpret_cast<__m128i*>(outs[channel] + i);
            // Interleaving with zero makes each byte the low half of a 16-bit value; the low eight
            // bytes go first to keep pixel order.
            _mm_storeu_si128(out, _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(bytes, zero));
        }
    }
    split_plain(in, i, pixels, a, b, c);
}

// Before its initialisation this reads as false, so a call from another file's static initialiser
// takes the plain loop, with the same result.
const bool has_ssse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

} // namespace

void reverse_pixel_channels(const uint8_t* in, uint8_t* out, size_t pixels) {
    if (has_ssse3)
        reverse_ssse3(in, out, pixels);
    else
        reverse_plain(in, out, 0, pixels);
}

void split_pixel_channels(const uint8_t* in, size_t pixels, uint16_t* first, uint16_t* second,
                          uint16_t* third) {
    if (has_ssse3)
        split_ssse3(in, pixels, first, second, third);
    else
        split_plain(in, 0, pixels, first, second, third);
}
