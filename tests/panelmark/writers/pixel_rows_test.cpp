// The whole-row reorderings against the plain pixel-by-pixel meaning, for every row length up to
// well past the processor's sixteen-byte steps and from unaligned starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel_rows.h"

namespace {

// The bytes step by 37 modulo 256: 11, 48, 85, 122, 159, 196, 233, then 270 wraps to 14. As 37 is
// odd, any 256 neighbouring bytes all differ, so a value fetched from the wrong place within that
// distance shows as a mismatch. A count of zero gives an empty vector, whose data() may be null;
// the tests hand such a pointer on together with zero pixels.
std::vector<uint8_t> numbered(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    return bytes;
}

TEST(PixelRows, ReverseSwapsTheFirstAndThirdValueOfEachPixel) {
    // Seventy pixels are 210 bytes, thirteen steps of sixteen and two bytes over, so the lengths
    // up to there leave many different remainders after the last whole step.
    for (size_t start : {0, 1, 5})
        for (size_t pixels = 0; pixels <= 70; ++pixels) {
            const std::vector<uint8_t> in = numbered(start + 3 * pixels);
            // One byte beyond the row on each side shows a write outside it.
            std::vector<uint8_t> out(start + 3 * pixels + 1, 0xAB);
            // Both pointers move by the same start, so input and output rows are offset alike.
            reverse_pixel_channels(in.data() + start, out.data() + start, pixels);
            for (size_t i = 0; i < pixels; ++i) {
                for (size_t c = 0; c < 3; ++c) {
                    // Place c takes value 2 - c of the same pixel: 11, 48, 85 must come out as 85,
                    // 48, 11, with the middle value staying put. ASSERT ends the test at the first
                    // wrong value instead of reporting thousands from these loops.
                    ASSERT_EQ(out[start + 3 * i + c], in[start + 3 * i + 2 - c])
                        << pixels << " pixels, pixel " << i << " value " << c;
                }
            }
            // The vector holds start + 3 * pixels + 1 bytes, so its last one lies just past the
            // row, even for a row of no pixels.
            ASSERT_EQ(out.back(), 0xAB) << pixels;
            // With start 0 the row begins at the first byte of the vector, and start - 1 would
            // wrap to a huge index.
            if (start > 0) {
                ASSERT_EQ(out[start - 1], 0xAB) << pixels;
            }
        }
}

TEST(PixelRows, SplitWidensEachChannelIntoItsRun) {
    for (size_t start : {0, 3, 7})
        for (size_t pixels = 0; pixels <= 70; ++pixels) {
            const std::vector<uint8_t> in = numbered(start + 3 * pixels);
            std::vector<uint16_t> runs[3];
            // A widened byte is at most 0x00FF, so 0xBEEF can never be a right result: an entry
            // left unwritten fails the comparison below, and so does a high byte that is not
            // cleared. The extra entry at the end of each run stays marked unless the split writes
            // too far.
            for (auto& run : runs)
                run.assign(pixels + 1, 0xBEEF);
            // Only the input is offset here; each run starts at the beginning of its own vector.
            split_pixel_channels(in.data() + start, pixels, runs[0].data(), runs[1].data(),
                                 runs[2].data());
            for (size_t c = 0; c < 3; ++c) {
                for (size_t i = 0; i < pixels; ++i)
                    ASSERT_EQ(runs[c][i], in[start + 3 * i + c])
                        << pixels << " pixels, pixel " << i << " channel " << c;
                ASSERT_EQ(runs[c][pixels], 0xBEEF) << pixels << " channel " << c;
            }
        }
}

// The same walk as for the widening split, with runs of bytes: pixel i's channel c has to land at
// runs[c][i], and the entry at index pixels has to keep its mark.
TEST(PixelRows, SplitBytesPutsEachChannelInItsRun) {
    for (size_t start : {0, 3, 7})
        for (size_t pixels = 0; pixels <= 70; ++pixels) {
            const std::vector<uint8_t> in = numbered(start + 3 * pixels);
            std::vector<uint8_t> runs[3];
            for (auto& run : runs)
                run.assign(pixels + 1, 0xAB);
            split_pixel_bytes(in.data() + start, pixels, runs[0].data(), runs[1].data(),
                              runs[2].data());
            for (size_t c = 0; c < 3; ++c) {
                for (size_t i = 0; i < pixels; ++i)
                    ASSERT_EQ(runs[c][i], in[start + 3 * i + c])
                        << pixels << " pixels, pixel " << i << " channel " << c;
                ASSERT_EQ(runs[c][pixels], 0xAB) << pixels << " channel " << c;
            }
        }
}

TEST(PixelRows, SplitWidePixelsStoresEachValueHighByteFirst) {
    // start counts 16-bit values here, not bytes, so the input pointer moves by 0, 2 or 10 bytes
    // and stays aligned for uint16_t.
    for (size_t start : {0, 1, 5})
        for (size_t pixels = 0; pixels <= 40; ++pixels) {
            std::vector<uint16_t> in(start + 3 * pixels);
            // The values run 0x0102, 0x203F, 0x3F7C and so on, wrapping modulo 65536. Their two
            // halves differ in these, so swapped bytes are noticed from the first value on.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = uint16_t(i * 0x1F3D + 0x0102);
            std::vector<uint8_t> runs[3];
            // Each value takes two bytes in its run, hence 2 * pixels and one marked byte after
            // them.
            for (auto& run : runs)
                run.assign(2 * pixels + 1, 0xAB);
            split_wide_pixels_big_endian(in.data() + start, pixels, runs[0].data(), runs[1].data(),
                                         runs[2].data());
            for (size_t c = 0; c < 3; ++c) {
                for (size_t i = 0; i < pixels; ++i) {
                    const uint16_t value = in[start + 3 * i + c];
                    // The expected bytes come from shifting and masking the value, which does not
                    // depend on the byte order of the machine: 0x203F has to be stored as 0x20,
                    // then 0x3F.
                    ASSERT_EQ(runs[c][2 * i], value >> 8)
                        << pixels << " pixels, pixel " << i << " channel " << c;
                    ASSERT_EQ(runs[c][2 * i + 1], value & 0xFF)
                        << pixels << " pixels, pixel " << i << " channel " << c;
                }
                ASSERT_EQ(runs[c][2 * pixels], 0xAB) << pixels << " channel " << c;
            }
        }
}

// The extremes the splits find as they go are those of every value in the row, whether a value
// passes in a sixteen-byte step or after the last one; a row of nothing leaves the range as it was.
TEST(PixelRows, SplitsFindTheExtremesOfEveryValue) {
    // Works out the range afresh by passing over the values one at a time. It starts from the same
    // default ValueRange that the callers hand to the split, so for an empty row the two agree
    // only if the split left its range alone. Naming uint16_t for min and max lets one lambda take
    // both byte rows and 16-bit rows. EXPECT is used because an ASSERT would leave just the
    // lambda, not the test.
    auto expect_range = [](const ValueRange& range, const auto& values, const std::string& at) {
        ValueRange whole;
        for (const auto value : values) {
            whole.lowest = std::min<uint16_t>(whole.lowest, value);
            whole.highest = std::max<uint16_t>(whole.highest, value);
        }
        EXPECT_EQ(range.lowest, whole.lowest) << at;
        EXPECT_EQ(range.highest, whole.highest) << at;
    };
    for (size_t start : {0, 2, 9})
        for (size_t pixels = 0; pixels <= 70; ++pixels) {
            const std::string at = std::to_string(pixels) + " pixels from " + std::to_string(start);
            for (const size_t channels : {3, 4}) {
                const std::vector<uint8_t> all = numbered(start + channels * pixels);
                // The copy drops the first start bytes, so start changes which numbers fill the
                // row and where its extremes fall, not where the row begins relative to its own
                // allocation.
                const std::vector<uint8_t> in(all.begin() + start, all.end());
                // There is room for four runs in either case; with three channels the last quarter
                // is not used.
                std::vector<uint8_t> out(4 * pixels);
                uint8_t* const runs[4] = {out.data(), out.data() + pixels, out.data() + 2 * pixels,
                                          out.data() + 3 * pixels};
                // A new range for each call, since values left from an earlier row would widen the
                // result. The nullptr before it in the calls stands where the row to fetch ahead
                // would go.
                ValueRange range;
                if (channels == 3)
                    split_pixel_bytes(in.data(), pixels, runs[0], runs[1], runs[2], nullptr,
                                      &range);
                else
                    split_rgba_bytes(in.data(), pixels, runs[0], runs[1], runs[2], runs[3], nullptr,
                                     &range);
                // The whole input is compared, so with four channels the alpha values count
                // towards the extremes as well.
                expect_range(range, in, at + ", bytes of " + std::to_string(channels));

                std::vector<uint16_t> wide(channels * pixels);
                // The numbering starts at start, as if the row had been cut out of a longer one,
                // which moves the wrap at 65536 to other places in the row.
                for (size_t i = 0; i < wide.size(); ++i)
                    wide[i] = uint16_t((start + i) * 0x1F3D + 0x0102);
                // Four channels of two bytes a pixel; the run pointers below therefore step by 2 *
                // pixels bytes.
                std::vector<uint8_t> wide_out(8 * pixels);
                uint8_t* const wide_runs[4] = {wide_out.data(), wide_out.data() + 2 * pixels,
                                               wide_out.data() + 4 * pixels,
                                               wide_out.data() + 6 * pixels};
                ValueRange wide_range;
                if (channels == 3)
                    split_wide_pixels_big_endian(wide.data(), pixels, wide_runs[0], wide_runs[1],
                                                 wide_runs[2], nullptr, &wide_range);
                else
                    split_wide_rgba_big_endian(wide.data(), pixels, wide_runs[0], wide_runs[1],
                                               wide_runs[2], wide_runs[3], nullptr, &wide_range);
                expect_range(wide_range, wide, at + ", 16-bit of " + std::to_string(channels));

                ValueRange stored_range;
                // The count given here is of values, not pixels. At most 4 * pixels values of two
                // bytes are written, which is the size of wide_out, so the buffer can be used
                // again once the split has been checked.
                store_big_endian(wide.data(), wide.size(), wide_out.data(), nullptr, &stored_range);
                expect_range(stored_range, wide, at + ", 16-bit values stored");
            }
        }
}

// The row fetched ahead is only fetched: each reordering gives the same bytes with one as without.
TEST(PixelRows, TheRowFetchedAheadChangesNothing) {
    // Five pixels are 15 bytes, less than one sixteen-byte step; sixteen pixels are exactly three
    // steps; 33 and 100 leave a remainder.
    for (size_t pixels : {0, 5, 16, 33, 100}) {
        // The row ahead has 6 * pixels + 7 bytes: as much as a row of three 16-bit values a pixel,
        // and never empty, so that even with zero pixels the true case passes a real address.
        const std::vector<uint8_t> in = numbered(3 * pixels), ahead = numbered(6 * pixels + 7);
        std::vector<uint16_t> wide_in(3 * pixels);
        // The largest possible value is 255 * 251 + 299 = 64304, so nothing wraps here.
        for (size_t i = 0; i < wide_in.size(); ++i)
            wide_in[i] = uint16_t(in[i] * 251 + i);
        // Each reordering with the row ahead given (true) or not, its output as bytes.
        auto outputs = [&](bool with_ahead) {
            const void* next = with_ahead ? ahead.data() : nullptr;
            std::vector<uint8_t> reversed(3 * pixels), bytes(3 * pixels), wide(6 * pixels);
            std::vector<uint16_t> runs(3 * pixels);
            reverse_pixel_channels(in.data(), reversed.data(), pixels, next);
            split_pixel_channels(in.data(), pixels, runs.data(), runs.data() + pixels,
                                 runs.data() + 2 * pixels, next);
            split_pixel_bytes(in.data(), pixels, bytes.data(), bytes.data() + pixels,
                              bytes.data() + 2 * pixels, next);
            split_wide_pixels_big_endian(wide_in.data(), pixels, wide.data(),
                                         wide.data() + 2 * pixels, wide.data() + 4 * pixels, next);
            std::vector<uint8_t> stored(6 * pixels);
            store_big_endian(wide_in.data(), 3 * pixels, stored.data(), next);
            // All five outputs are joined into one byte vector so that a single comparison covers
            // them. The 16-bit runs are taken apart by shifting, high byte first. Whether the
            // bytes are right is left to the other tests; this one compares the two ways of
            // calling.
            std::vector<uint8_t> all = reversed;
            for (uint16_t value : runs)
                all.insert(all.end(), {uint8_t(value >> 8), uint8_t(value)});
            all.insert(all.end(), bytes.begin(), bytes.end());
            all.insert(all.end(), wide.begin(), wide.end());
            all.insert(all.end(), stored.begin(), stored.end());
            return all;
        };
        EXPECT_EQ(outputs(true), outputs(false)) << pixels;
    }
}

// The reorderings of pixels with alpha, each against its pixel-by-pixel meaning: out(i, c) is
// the value the output holds for pixel i in place c, in(i, c) pixel i's channel c (3: alpha) in
// the input. The inputs are numbered bytes (or 16-bit values); a marked byte past every output
// shows a write beyond it.
TEST(PixelRows, AlphaReorderingsAgreeWithTheirMeaning) {
    for (size_t start : {0, 1, 6})
        for (size_t pixels = 0; pixels <= 70; ++pixels) {
            const std::vector<uint8_t> rgb = numbered(start + 3 * pixels);
            const std::vector<uint8_t> rgba = numbered(start + 4 * pixels + 1);
            std::vector<uint8_t> alpha(start + pixels);
            // The alpha values fall by 7 while the colours rise by 37, so the two are hard to
            // mistake for each other. The subtraction is unsigned and wraps by definition: i = 29
            // gives 200 - 203, stored as 253.
            for (size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = uint8_t(200 - i * 7);
            const uint8_t* in3 = rgb.data() + start;
            const uint8_t* in4 = rgba.data() + start;
            const uint8_t* a = alpha.data() + start;
            const std::string at = std::to_string(pixels) + " pixels from " + std::to_string(start);

            // Reversing exchanges the first and third colour values; the middle one and the alpha
            // keep their places either way.
            for (bool reverse : {false, true}) {
                std::vector<uint8_t> out(4 * pixels + 1, 0xAB);
                interleave_alpha(in3, a, pixels, out.data(), reverse);
                for (size_t i = 0; i < pixels; ++i) {
                    ASSERT_EQ(out[4 * i], in3[3 * i + (reverse ? 2 : 0)]) << at;
                    ASSERT_EQ(out[4 * i + 1], in3[3 * i + 1]) << at;
                    ASSERT_EQ(out[4 * i + 2], in3[3 * i + (reverse ? 0 : 2)]) << at;
                    ASSERT_EQ(out[4 * i + 3], a[i]) << at;
                }
                ASSERT_EQ(out.back(), 0xAB) << at << (reverse ? " reversed" : "");
            }

            std::vector<uint8_t> reversed(4 * pixels + 1, 0xAB);
            reverse_rgba_channels(in4, reversed.data(), pixels);
            // The places map 0 to 2, 1 to 1, 2 to 0 and 3 to 3, so alpha is left out of the
            // reversal.
            for (size_t i = 0; i < pixels; ++i)
                for (size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(reversed[4 * i + c], in4[4 * i + (c == 3 ? 3 : 2 - c)]) << at;
            ASSERT_EQ(reversed.back(), 0xAB) << at;

            std::vector<uint8_t> colour(3 * pixels + 1, 0xAB), alone(pixels + 1, 0xAB);
            // The opposite of interleave_alpha without reversal: colour and alpha go to two
            // outputs, each with its own mark at the end.
            separate_alpha(in4, pixels, colour.data(), alone.data());
            for (size_t i = 0; i < pixels; ++i) {
                for (size_t c = 0; c < 3; ++c)
                    ASSERT_EQ(colour[3 * i + c], in4[4 * i + c]) << at;
                ASSERT_EQ(alone[i], in4[4 * i + 3]) << at;
            }
            ASSERT_EQ(colour.back(), 0xAB) << at;
            ASSERT_EQ(alone.back(), 0xAB) << at;

            std::vector<uint8_t> runs[4];
            for (auto& run : runs)
                run.assign(pixels + 1, 0xAB);
            split_rgba_bytes(in4, pixels, runs[0].data(), runs[1].data(), runs[2].data(),
                             runs[3].data());
            for (size_t c = 0; c < 4; ++c) {
                for (size_t i = 0; i < pixels; ++i)
                    ASSERT_EQ(runs[c][i], in4[4 * i + c]) << at << " channel " << c;
                ASSERT_EQ(runs[c][pixels], 0xAB) << at << " channel " << c;
            }

            std::vector<uint16_t> wide(start + 4 * pixels);
            for (size_t i = 0; i < wide.size(); ++i)
                wide[i] = uint16_t(i * 0x1F3D + 0x0102);
            const uint16_t* in16 = wide.data() + start;
            std::vector<uint8_t> wide_runs[4];
            for (auto& run : wide_runs)
                run.assign(2 * pixels + 1, 0xAB);
            split_wide_rgba_big_endian(in16, pixels, wide_runs[0].data(), wide_runs[1].data(),
                                       wide_runs[2].data(), wide_runs[3].data());
            std::vector<uint8_t> alpha_run(2 * pixels + 1, 0xAB);
            // This reads the first pixels values of the row one after another, whatever channel
            // they belong to, so the expected value below is in16[i] and not in16[4 * i + 3].
            store_big_endian(in16, pixels, alpha_run.data());
            for (size_t i = 0; i < pixels; ++i) {
                for (size_t c = 0; c < 4; ++c) {
                    const uint16_t value = in16[4 * i + c];
                    ASSERT_EQ(wide_runs[c][2 * i], value >> 8) << at << " channel " << c;
                    ASSERT_EQ(wide_runs[c][2 * i + 1], value & 0xFF) << at << " channel " << c;
                }
                ASSERT_EQ(alpha_run[2 * i], in16[i] >> 8) << at;
                ASSERT_EQ(alpha_run[2 * i + 1], in16[i] & 0xFF) << at;
            }
            for (const auto& run : wide_runs)
                ASSERT_EQ(run.back(), 0xAB) << at;
            ASSERT_EQ(alpha_run.back(), 0xAB) << at;
        }
}

} // namespace
