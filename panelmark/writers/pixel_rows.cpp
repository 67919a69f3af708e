#include "pixel_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tmmintrin.h>
#include <type_traits>

namespace {

// The two rows must not be the same memory: out[3i] is written before in[3i] is read.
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

void interleave_plain(const uint8_t* rgb, const uint8_t* alpha, size_t first, size_t pixels,
                      uint8_t* out, bool reverse) {
    const size_t r = reverse ? 2 : 0, b = reverse ? 0 : 2;
    for (size_t i = first; i < pixels; ++i) {
        out[4 * i] = rgb[3 * i + r];
        out[4 * i + 1] = rgb[3 * i + 1];
        out[4 * i + 2] = rgb[3 * i + b];
        out[4 * i + 3] = alpha[i];
    }
}

void reverse_rgba_plain(const uint8_t* in, uint8_t* out, size_t first, size_t pixels) {
    for (size_t i = first; i < pixels; ++i) {
        out[4 * i] = in[4 * i + 2];
        out[4 * i + 1] = in[4 * i + 1];
        out[4 * i + 2] = in[4 * i];
        out[4 * i + 3] = in[4 * i + 3];
    }
}

void separate_plain(const uint8_t* in, size_t first, size_t pixels, uint8_t* rgb, uint8_t* alpha) {
    for (size_t i = first; i < pixels; ++i) {
        rgb[3 * i] = in[4 * i];
        rgb[3 * i + 1] = in[4 * i + 1];
        rgb[3 * i + 2] = in[4 * i + 2];
        alpha[i] = in[4 * i + 3];
    }
}

void split_rgba_plain(const uint8_t* in, size_t first, size_t pixels, uint8_t* const (&outs)[4]) {
    for (size_t i = first; i < pixels; ++i)
        for (int channel = 0; channel < 4; ++channel)
            outs[channel][i] = in[4 * i + channel];
}

void split_wide_rgba_plain(const uint16_t* in, size_t first, size_t pixels,
                           uint8_t* const (&outs)[4]) {
    for (size_t i = first; i < pixels; ++i)
        for (int channel = 0; channel < 4; ++channel) {
            const uint16_t value = in[4 * i + channel];
            outs[channel][2 * i] = static_cast<uint8_t>(value >> 8);
            outs[channel][2 * i + 1] = static_cast<uint8_t>(value);
        }
}

void store_big_endian_plain(const uint16_t* in, size_t first, size_t count, uint8_t* out) {
    for (size_t i = first; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>(in[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(in[i]);
    }
}

// `range` widened to take in `count` values.
template <class Value> void widen_range(const Value* values, size_t count, ValueRange* range) {
    for (size_t i = 0; i < count; ++i) {
        range->lowest = std::min<uint16_t>(range->lowest, values[i]);
        range->highest = std::max<uint16_t>(range->highest, values[i]);
    }
}

// The extremes of the blocks a step loads, lane by lane (SSE2): bytes as they are, 16-bit values
// with their top bit turned over, which keeps their order under signed comparison.
template <bool Wide> class LaneRange {
  public:
    void take(__m128i block) {
        taken_ = true;
        if constexpr (Wide) {
            block = _mm_xor_si128(block, _mm_set1_epi16(-0x8000));
            low_ = _mm_min_epi16(low_, block);
            high_ = _mm_max_epi16(high_, block);
        } else {
            low_ = _mm_min_epu8(low_, block);
            high_ = _mm_max_epu8(high_, block);
        }
    }
    // The lanes together into `range`, which may be null. Lanes that took no block hold no value.
    void put(ValueRange* range) const {
        if (range == nullptr || !taken_) return;
        using Lane = std::conditional_t<Wide, uint16_t, uint8_t>;
        constexpr Lane flip = Wide ? 0x8000 : 0;
        alignas(16) Lane lows[16 / sizeof(Lane)], highs[16 / sizeof(Lane)];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low_);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high_);
        for (size_t lane = 0; lane < std::size(lows); ++lane) {
            range->lowest = std::min<uint16_t>(range->lowest, Lane(lows[lane] ^ flip));
            range->highest = std::max<uint16_t>(range->highest, Lane(highs[lane] ^ flip));
        }
    }

  private:
    __m128i low_ = Wide ? _mm_set1_epi16(0x7FFF) : _mm_set1_epi8(-1);
    __m128i high_ = Wide ? _mm_set1_epi16(-0x8000) : _mm_setzero_si128();
    bool taken_ = false;
};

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
                                          const uint8_t* ahead, ValueRange* range) {
    const SplitMasks& m = byte_masks();
    Out* outs[3] = {a, b, c};
    const __m128i zero = _mm_setzero_si128();
    LaneRange<false> lanes;
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        __builtin_prefetch(ahead + 3 * i);
        __m128i blocks[3];
        load_blocks(in + 3 * i, blocks);
        for (const __m128i& block : blocks)
            lanes.take(block);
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
    lanes.put(range);
    if (range != nullptr) widen_range(in + 3 * i, 3 * (pixels - i), range);
}

// Eight pixels (48 bytes) per step. Value k of channel c is the 16-bit value 3k + c; its high
// byte, stored first, lies at 2(3k + c) + 1.
[[gnu::target("ssse3")]] void split_wide_ssse3(const uint16_t* in, size_t pixels, uint8_t* a,
                                               uint8_t* b, uint8_t* c, const uint8_t* ahead,
                                               ValueRange* range) {
    static const SplitMasks m = split_masks(
        [](int channel, int k) { return 2 * (3 * (k / 2) + channel) + (k % 2 == 0 ? 1 : 0); });
    uint8_t* outs[3] = {a, b, c};
    LaneRange<true> lanes;
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        __builtin_prefetch(ahead + 6 * i);
        __m128i blocks[3];
        load_blocks(in + 3 * i, blocks);
        for (const __m128i& block : blocks)
            lanes.take(block);
        for (int channel = 0; channel < 3; ++channel)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[channel] + 2 * i),
                             gather_channel(blocks, m.masks[channel]));
    }
    split_wide_plain(in, i, pixels, a, b, c);
    lanes.put(range);
    if (range != nullptr) widen_range(in + 3 * i, 3 * (pixels - i), range);
}

// Four pixels per step: twelve colour bytes (of the sixteen loaded) and four alpha values.
[[gnu::target("ssse3")]] void interleave_ssse3(const uint8_t* rgb, const uint8_t* alpha,
                                               size_t pixels, uint8_t* out, bool reverse,
                                               const uint8_t* ahead) {
    const __m128i colour =
        reverse ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spread =
        _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
    size_t i = 0;
    for (; 3 * i + 16 <= 3 * pixels; i += 4) {
        __builtin_prefetch(ahead + 3 * i);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
        int32_t a;
        std::memcpy(&a, alpha + i, sizeof a);
        const __m128i packed = _mm_or_si128(_mm_shuffle_epi8(v, colour),
                                            _mm_shuffle_epi8(_mm_cvtsi32_si128(a), spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), packed);
    }
    interleave_plain(rgb, alpha, i, pixels, out, reverse);
}

[[gnu::target("ssse3")]] void reverse_rgba_ssse3(const uint8_t* in, uint8_t* out, size_t pixels,
                                                 const uint8_t* ahead) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        __builtin_prefetch(ahead + 4 * i);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_shuffle_epi8(v, order));
    }
    reverse_rgba_plain(in, out, i, pixels);
}

// Four pixels per step; the colour store's last four bytes are the next step's first, which that
// step (or the plain tail) writes again.
[[gnu::target("ssse3")]] void separate_ssse3(const uint8_t* in, size_t pixels, uint8_t* rgb,
                                             uint8_t* alpha) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15);
    size_t i = 0;
    for (; 3 * i + 16 <= 3 * pixels; i += 4) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)), order);
        const int32_t a = _mm_cvtsi128_si32(_mm_srli_si128(v, 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * i), v);
        std::memcpy(alpha + i, &a, sizeof a);
    }
    separate_plain(in, i, pixels, rgb, alpha);
}

// Four blocks whose 32-bit lanes hold channel 0, 1, 2, 3 each, to one block per channel.
[[gnu::target("ssse3")]] inline void transpose_lanes(__m128i (&b)[4]) {
    const __m128i t0 = _mm_unpacklo_epi32(b[0], b[1]), t1 = _mm_unpackhi_epi32(b[0], b[1]);
    const __m128i t2 = _mm_unpacklo_epi32(b[2], b[3]), t3 = _mm_unpackhi_epi32(b[2], b[3]);
    b[0] = _mm_unpacklo_epi64(t0, t2);
    b[1] = _mm_unpackhi_epi64(t0, t2);
    b[2] = _mm_unpacklo_epi64(t1, t3);
    b[3] = _mm_unpackhi_epi64(t1, t3);
}

// Sixteen pixels (64 bytes) per step: each block's bytes grouped by channel, then the lanes
// transposed. `Wide`: eight 16-bit pixels per step, each value's bytes exchanged.
template <bool Wide>
[[gnu::target("ssse3")]] void split_four_ssse3(const uint8_t* in, size_t pixels,
                                               uint8_t* const (&outs)[4], const uint8_t* ahead,
                                               ValueRange* range) {
    const __m128i group = Wide
                              ? _mm_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14)
                              : _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    constexpr size_t per_step = Wide ? 8 : 16, value_bytes = Wide ? 2 : 1;
    LaneRange<Wide> lanes;
    size_t i = 0;
    for (; i + per_step <= pixels; i += per_step) {
        const uint8_t* at = in + 4 * value_bytes * i;
        __builtin_prefetch(ahead + 4 * value_bytes * i);
        __m128i blocks[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at) + k);
            lanes.take(loaded);
            blocks[k] = _mm_shuffle_epi8(loaded, group);
        }
        transpose_lanes(blocks);
        for (int channel = 0; channel < 4; ++channel)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[channel] + value_bytes * i),
                             blocks[channel]);
    }
    lanes.put(range);
    if constexpr (Wide) {
        const uint16_t* values = reinterpret_cast<const uint16_t*>(in);
        split_wide_rgba_plain(values, i, pixels, outs);
        if (range != nullptr) widen_range(values + 4 * i, 4 * (pixels - i), range);
    } else {
        split_rgba_plain(in, i, pixels, outs);
        if (range != nullptr) widen_range(in + 4 * i, 4 * (pixels - i), range);
    }
}

// Eight values per step, each one's two bytes exchanged; returns how many it stored.
[[gnu::target("ssse3")]] size_t store_big_endian_ssse3(const uint16_t* in, size_t count,
                                                       uint8_t* out, const uint8_t* ahead,
                                                       ValueRange* range) {
    const __m128i exchange = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    LaneRange<true> lanes;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __builtin_prefetch(ahead + 2 * i);
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        lanes.take(values);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_shuffle_epi8(values, exchange));
    }
    lanes.put(range);
    return i;
}

// Before its initialisation this reads as false, so a call from another file's static initialiser
// takes the plain loop, with the same result.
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
        split_ssse3(in, pixels, first, second, third, ahead_of(ahead, in), nullptr);
    else
        split_plain(in, 0, pixels, first, second, third);
}

void split_pixel_bytes(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                       uint8_t* third, const void* ahead, ValueRange* range) {
    if (has_ssse3) {
        split_ssse3(in, pixels, first, second, third, ahead_of(ahead, in), range);
        return;
    }
    split_plain(in, 0, pixels, first, second, third);
    if (range != nullptr) widen_range(in, 3 * pixels, range);
}

void split_wide_pixels_big_endian(const uint16_t* in, size_t pixels, uint8_t* first,
                                  uint8_t* second, uint8_t* third, const void* ahead,
                                  ValueRange* range) {
    if (has_ssse3) {
        split_wide_ssse3(in, pixels, first, second, third, ahead_of(ahead, in), range);
        return;
    }
    split_wide_plain(in, 0, pixels, first, second, third);
    if (range != nullptr) widen_range(in, 3 * pixels, range);
}

void interleave_alpha(const uint8_t* rgb, const uint8_t* alpha, size_t pixels, uint8_t* out,
                      bool reverse, const void* ahead) {
    if (has_ssse3)
        interleave_ssse3(rgb, alpha, pixels, out, reverse, ahead_of(ahead, rgb));
    else
        interleave_plain(rgb, alpha, 0, pixels, out, reverse);
}

void reverse_rgba_channels(const uint8_t* in, uint8_t* out, size_t pixels, const void* ahead) {
    if (has_ssse3)
        reverse_rgba_ssse3(in, out, pixels, ahead_of(ahead, in));
    else
        reverse_rgba_plain(in, out, 0, pixels);
}

void separate_alpha(const uint8_t* in, size_t pixels, uint8_t* rgb, uint8_t* alpha) {
    if (has_ssse3)
        separate_ssse3(in, pixels, rgb, alpha);
    else
        separate_plain(in, 0, pixels, rgb, alpha);
}

void split_rgba_bytes(const uint8_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                      uint8_t* third, uint8_t* fourth, const void* ahead, ValueRange* range) {
    uint8_t* const outs[4] = {first, second, third, fourth};
    if (has_ssse3) {
        split_four_ssse3<false>(in, pixels, outs, ahead_of(ahead, in), range);
        return;
    }
    split_rgba_plain(in, 0, pixels, outs);
    if (range != nullptr) widen_range(in, 4 * pixels, range);
}

void split_wide_rgba_big_endian(const uint16_t* in, size_t pixels, uint8_t* first, uint8_t* second,
                                uint8_t* third, uint8_t* fourth, const void* ahead,
                                ValueRange* range) {
    uint8_t* const outs[4] = {first, second, third, fourth};
    if (has_ssse3) {
        split_four_ssse3<true>(reinterpret_cast<const uint8_t*>(in), pixels, outs,
                               ahead_of(ahead, in), range);
        return;
    }
    split_wide_rgba_plain(in, 0, pixels, outs);
    if (range != nullptr) widen_range(in, 4 * pixels, range);
}

void store_big_endian(const uint16_t* in, size_t count, uint8_t* out, const void* ahead,
                      ValueRange* range) {
    size_t i = 0;
    if (has_ssse3) i = store_big_endian_ssse3(in, count, out, ahead_of(ahead, in), range);
    store_big_endian_plain(in, i, count, out);
    if (range != nullptr) widen_range(in + i, count - i, range);
}
