// Byte layouts of the files the writers make, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "image_writer.h"
#include "sgi_image.h"
#include "test_support.h"

namespace {

// Writes tiny images into a scratch folder through writers that share one argument list (path,
// comment, a float ratio, colour and its step, alpha and its step, width, height, compression or
// quality, flip, swap), then reads the files back and compares header fields and bodies byte for
// byte. Small builders turn pixels into buffers and work out the longer expected bodies. The SGI
// row coder and stored-row calls are also driven directly, without a writer. A writer returns 1
// when the file was written and 0 when it refused, so success is checked before file bytes are
// indexed.
struct Pixel {
    uint8_t r, g, b;
};

// Packs the pixels tightly in r, g, b order, three bytes each, which is why the calls using these
// buffers pass a pixel step of 3.
std::vector<uint8_t> row_of(std::initializer_list<Pixel> pixels) {
    std::vector<uint8_t> bytes;
    for (const Pixel& p : pixels)
        bytes.insert(bytes.end(), {p.r, p.g, p.b});
    return bytes;
}

// Gives the bytes from an offset to the end, normally the body after a header of known size. The
// offset must not exceed the size, since the iterator range would then be invalid; an offset equal
// to the size gives an empty result.
Bytes tail(const Bytes& bytes, size_t from) {
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.end());
}

// The twelve channel values are all different, so a byte in an expected body names both its pixel
// and its channel: 8 can only be C's green. A wrong channel or row order therefore shows up as a
// mismatch.
const Pixel A{1, 2, 3}, B{4, 5, 6}, C{7, 8, 9}, D{10, 11, 12};

// ---- PIC -------------------------------------------------------------------------------------

TEST(PicLayout, HeaderAndPackets) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A, A}), alpha = {9, 9};
    ASSERT_EQ(write_pic_image(folder.file("h.pic").c_str(), "note", 1.25f, pixels.data(), 3,
                              alpha.data(), 1, 2, 1, 1, 0, 0),
              1);
    const Bytes file = read_file(folder.file("h.pic"));
    // The reads below use fixed offsets up to byte 111, so a shorter file has to end the test
    // here. The 112 bytes are a 104-byte fixed header and two 4-byte channel packets.
    ASSERT_GE(file.size(), 112u);
    EXPECT_EQ(big32(file, 0), 0x5380F634u);
    EXPECT_EQ(big32(file, 4), 0x40400000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8])), "note");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[88]), 4), "PICT");
    EXPECT_EQ(big16(file, 92), 2u);
    EXPECT_EQ(big16(file, 94), 1u);
    EXPECT_EQ(big32(file, 96), 0x3FA00000u); // 1.25
    EXPECT_EQ(big16(file, 100), 3u);
    EXPECT_EQ(big16(file, 102), 0u);
    // Each channel packet holds a flag that another one follows, the bits per channel, the coding
    // (2 is mixed run-length) and a channel mask. The colour packet has flag 1 because the alpha
    // packet comes after it; the alpha packet ends the chain with 0.
    EXPECT_EQ(Bytes(file.begin() + 104, file.begin() + 112), (Bytes{1, 8, 2, 0xE0, 0, 8, 2, 0x10}));
    // The colour of the row as a run of two, then its alpha as a run of two.
    EXPECT_EQ(tail(file, 112), (Bytes{129, 1, 2, 3, 129, 9}));
}

TEST(PicLayout, CommentIsCutToSeventyNine) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A});
    // The comment field runs from byte 8 to byte 87, with "PICT" following at 88. A comment of 79
    // characters just fits with its terminating zero; one of 100 must lose 21 so that the zero
    // still lands on byte 87.
    for (size_t length : {79u, 100u}) {
        const std::string comment(length, 'c');
        ASSERT_EQ(write_pic_image(folder.file("c.pic").c_str(), comment.c_str(), 1.0f,
                                  pixels.data(), 3, nullptr, 1, 1, 1, 0, 0, 0),
                  1);
        const Bytes file = read_file(folder.file("c.pic"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8])), std::string(79, 'c'));
        EXPECT_EQ(file[87], 0);
    }
}

// The writer appends ".pic" unless the name already ends in exactly that, in lower case, with
// something before it. So "x.PIC" gains a second ending, and a bare ".pic" counts as a name
// without one.
TEST(PicLayout, FileNames) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A});
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"a.pic", "a.pic"}, {"x.PIC", "x.PIC.pic"}, {".pic", ".pic.pic"}, {"b", "b.pic"}};
    // The names as given, relative to the folder: the test looks at the whole path.
    const std::string previous = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow. The checks up to that point are EXPECTs, which carry on after a failure; an
    // ASSERT would return with the directory still changed.
    std::filesystem::current_path(folder.path());
    for (const auto& c : cases) {
        EXPECT_EQ(write_pic_image(c.given, "", 1.0f, pixels.data(), 3, nullptr, 1, 1, 1, 0, 0, 0),
                  1);
        EXPECT_TRUE(file_exists(folder.file(c.written))) << c.given;
    }
    std::filesystem::current_path(previous);
    // Comparing the whole listing also shows that no further file appeared, such as a second one
    // under the unextended name "b".
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{".pic.pic", "a.pic", "b.pic", "x.PIC.pic"}));
}

// One row of r, g, b pixels and the body expected after the header when it is written with
// compression on.
struct MixedCase {
    const char* what;
    std::vector<uint8_t> row;
    Bytes expected;
};

Bytes repeat(const Bytes& bytes, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The first two channels hold the low and high byte of the index, so pixels differ from one
// another up to a count of 65536. Index 300 gives 44, 1, 7. With no equal neighbours, a run-length
// coder finds no runs in such a row.
std::vector<uint8_t> distinct_pixels(size_t count) {
    std::vector<uint8_t> row;
    for (size_t i = 0; i < count; ++i)
        row.insert(row.end(), {uint8_t(i), uint8_t(i >> 8), 7});
    return row;
}

// One compressed row of r, g, b pixels as the writer puts it after its header.
Bytes compressed_row(ImageWriter writer, const char* name, const std::vector<uint8_t>& row,
                     size_t header_size) {
    ScratchFolder folder;
    const int width = int(row.size() / 3);
    // The row goes out as an image of height 1, compressed and without alpha. A refusal gives back
    // an empty result, which cannot match the non-empty bodies the callers expect, so it fails
    // there under the name of the case.
    if (writer(folder.file(name).c_str(), "", 1.0f, row.data(), 3, nullptr, 1, width, 1, 1, 0, 0) !=
        1)
        return {};
    return tail(read_file(folder.file(name)), header_size);
}

// Rows of distinct pixels around the packet limit of 128, and the raw packets they split into.
struct LiteralCase {
    size_t width;
    std::vector<size_t> packets;
};
// The limit comes from the count byte: values 0 to 127 mean 1 to 128 raw pixels, and larger values
// mark runs. Width 129 is the smallest that needs a second packet, which then holds a single
// pixel.
const LiteralCase literal_cases[] = {
    {127, {127}}, {128, {128}}, {129, {128, 1}}, {300, {128, 128, 44}}};

// The raw packets of PIC and TGA: a count byte (pixels - 1), then the pixels, b, g, r for TGA.
Bytes literal_packets(const std::vector<uint8_t>& row, const std::vector<size_t>& packets,
                      bool bgr) {
    Bytes out;
    size_t pixel = 0;
    for (size_t count : packets) {
        // Counts must lie between 1 and 128. A count of 128 gives 127, the largest value that
        // still means raw pixels; 129 would give 128 and be read as a run.
        out.push_back(uint8_t(count - 1));
        for (size_t end = pixel + count; pixel < end; ++pixel) {
            const uint8_t* p = &row[3 * pixel];
            if (bgr)
                out.insert(out.end(), {p[2], p[1], p[0]});
            else
                out.insert(out.end(), p, p + 3);
        }
    }
    return out;
}

TEST(PicLayout, MixedRunLengthPackets) {
    // One pixel more than a raw packet holds. The expected bytes are built by hand below: count
    // byte 127 with 128 pixels, then count byte 0 with the last pixel.
    const std::vector<uint8_t> different = distinct_pixels(129);
    Bytes literal_128 = {127};
    literal_128.insert(literal_128.end(), different.begin(), different.begin() + 128 * 3);
    literal_128.push_back(0);
    literal_128.insert(literal_128.end(), different.end() - 3, different.end());
    // A first byte below 128 starts that many plus one raw pixels. From 129 up it is a run of the
    // byte minus 127, so 129 repeats the next pixel twice. Exactly 128 announces a two-byte
    // big-endian count for long runs: 200 is 0x00C8. The case of 65535 is the longest run that
    // such a count can hold, and also the widest row that PIC accepts.
    const MixedCase cases[] = {
        {"A B B", row_of({A, B, B}), {0, 1, 2, 3, 129, 4, 5, 6}},
        {"A B C", row_of({A, B, C}), {2, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"200 equal", repeat(row_of({A}), 200), {128, 0x00, 0xC8, 1, 2, 3}},
        {"65535 equal", repeat(row_of({A}), 65535), {128, 0xFF, 0xFF, 1, 2, 3}},
        {"129 different", different, literal_128},
        {"A B C D D", row_of({A, B, C, D, D}), {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 129, 10, 11, 12}},
    };
    // The header is 108 bytes here, not 112, because without alpha there is one channel packet
    // after the 104 fixed bytes.
    for (const MixedCase& c : cases)
        EXPECT_EQ(compressed_row(write_pic_image, "m.pic", c.row, 108), c.expected) << c.what;
}

TEST(PicLayout, UncompressedRowsTopFirst) {
    ScratchFolder folder;
    // Buffer rows bottom first (flip), channels b, g, r (swap).
    const std::vector<uint8_t> pixels = {3, 2, 1, 6, 5, 4};
    // Flip applies to the alpha plane as well as to the colour. The top row is the last in both
    // buffers, so 4, 5, 6 (stored as 6, 5, 4) comes out with 60, and 1, 2, 3 with 50.
    const std::vector<uint8_t> alpha = {50, 60};
    ASSERT_EQ(write_pic_image(folder.file("u.pic").c_str(), "", 1.0f, pixels.data(), 3,
                              alpha.data(), 1, 1, 2, 0, 1, 1),
              1);
    EXPECT_EQ(tail(read_file(folder.file("u.pic")), 112), (Bytes{4, 5, 6, 60, 1, 2, 3, 50}));
}

// ---- TGA -------------------------------------------------------------------------------------

// Colour rows alone: the body is the buffer's rows from the top, whichever way they lie in it.
TEST(PicLayout, UncompressedColourRowsAreTheBufferRowsTopFirst) {
    ScratchFolder folder;
    constexpr int width = 5, height = 3;
    // The odd row length of 15 bytes would expose any padding between rows. Since 7 is odd, 7 * i
    // + 1 takes 45 different values even after wrapping at 256, so every misplaced byte is
    // noticed.
    std::vector<uint8_t> pixels(3 * width * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(7 * i + 1);
    for (int flip : {0, 1}) {
        const std::string path = folder.file("c" + std::to_string(flip) + ".pic");
        ASSERT_EQ(write_pic_image(path.c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1, width,
                                  height, 0, flip, 0),
                  1);
        Bytes expected;
        for (int row = 0; row < height; ++row) {
            const int in_buffer = flip ? height - 1 - row : row;
            const auto first = pixels.begin() + 3 * width * in_buffer;
            expected.insert(expected.end(), first, first + 3 * width);
        }
        EXPECT_EQ(tail(read_file(path), 108), expected) << flip;
    }
}

TEST(TgaLayout, Header) {
    ScratchFolder folder;
    // A width of 300 is 0x012C, which needs both bytes of the size field. The low byte 0x2C must
    // come first, unlike in the big-endian PIC and SGI headers.
    const std::vector<uint8_t> pixels(300 * 3, 0), alpha(300, 0);
    for (bool with_alpha : {false, true}) {
        for (int compress : {0, 1}) {
            ASSERT_EQ(write_tga_image(folder.file("h.tga").c_str(), "", 1.0f, pixels.data(), 3,
                                      with_alpha ? alpha.data() : nullptr, 1, 300, 1, compress, 0,
                                      0),
                      1);
            const Bytes file = read_file(folder.file("h.tga"));
            // Byte 2 is the image type: 2 for plain true colour and 10 for its run-length form.
            // The other eleven bytes stay zero, as there is no identification text, no colour map
            // and no offset of the origin.
            EXPECT_EQ(Bytes(file.begin(), file.begin() + 12),
                      (Bytes{0, 0, uint8_t(compress ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(file[12], 0x2C);
            EXPECT_EQ(file[13], 0x01);
            EXPECT_EQ(little16(file, 14), 1u);
            EXPECT_EQ(file[16], with_alpha ? 32 : 24);
            // The descriptor's low four bits count the alpha bits. The origin bits stay clear,
            // which means that the bottom row comes first in the file.
            EXPECT_EQ(file[17], with_alpha ? 8 : 0);
            // The file size can be stated directly only for plain pixels, 18 + 300 * 3 = 918 or 18
            // + 300 * 4 = 1218; a compressed body depends on its contents.
            if (!compress) {
                EXPECT_EQ(file.size(), 18u + 300 * (with_alpha ? 4 : 3));
            }
        }
    }
}

TEST(TgaLayout, RunAndRawPackets) {
    // TGA has no long form of a run, so 130 equal pixels become a full run of 128 (count byte 255)
    // and a run of 2 (count byte 129). A pixel without an equal neighbour goes into a raw packet,
    // even when it stands alone before a run.
    const MixedCase cases[] = {
        {"130 equal", repeat(row_of({A}), 130), {255, 3, 2, 1, 129, 3, 2, 1}},
        {"A B B C D", row_of({A, B, B, C, D}), {0, 3, 2, 1, 129, 6, 5, 4, 1, 9, 8, 7, 12, 11, 10}},
        {"one", row_of({A}), {0, 3, 2, 1}},
    };
    for (const MixedCase& c : cases)
        EXPECT_EQ(compressed_row(write_tga_image, "r.tga", c.row, 18), c.expected) << c.what;
}

// PIC and TGA alike.
TEST(RunLengthLayout, DistinctPixelsSplitAt128) {
    // The header size is what comes before the body in a file without alpha: 108 bytes for PIC and
    // 18 for TGA. The flag bgr selects the channel order within a pixel.
    const struct {
        ImageWriter writer;
        const char* name;
        size_t header_size;
        bool bgr;
    } writers[] = {{write_pic_image, "d.pic", 108, false}, {write_tga_image, "d.tga", 18, true}};
    for (const auto& w : writers) {
        for (const LiteralCase& c : literal_cases) {
            const std::vector<uint8_t> row = distinct_pixels(c.width);
            EXPECT_EQ(compressed_row(w.writer, w.name, row, w.header_size),
                      literal_packets(row, c.packets, w.bgr))
                << w.name << ", " << c.width;
        }
    }
}

TEST(TgaLayout, AlphaKeepsPixelsApartAndRowsGoBottomFirst) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A, A, B, B}); // rows: (A A) top, (B B) bottom
    // The two A pixels have equal colour but alpha 1 and 2, so they may not be joined into a run.
    // The two B pixels agree in all four channels and may.
    const std::vector<uint8_t> alpha = {1, 2, 3, 3};
    ASSERT_EQ(write_tga_image(folder.file("a.tga").c_str(), "", 1.0f, pixels.data(), 3,
                              alpha.data(), 1, 2, 2, 1, 0, 0),
              1);
    // The bottom row leads with a run of two (129) of b, g, r, alpha = 6, 5, 4, 3. The top row
    // follows as a raw packet of two (1), where the pixels differ only in their last byte. A run
    // found on colour alone would lose the alpha value 2.
    EXPECT_EQ(tail(read_file(folder.file("a.tga")), 18),
              (Bytes{129, 6, 5, 4, 3, 1, 3, 2, 1, 1, 3, 2, 1, 2}));
}

// ---- SGI -------------------------------------------------------------------------------------

struct RleCase {
    const char* what;
    std::vector<uint16_t> values;
    Bytes expected;
};

TEST(SgiLayout, RunLengthRows) {
    // A count below 0x80 repeats the next value that many times, a count with 0x80 set precedes
    // that many literal values, and 0 ends the row. No count passes 126, so 300 equal values
    // become 126 + 126 + 48. The coder writes the last two values of a non-repeating stretch as
    // repeats of one, hence 0x82 for only two of the four values in "1 2 3 4".
    const RleCase cases[] = {
        {"5 5 5 5", {5, 5, 5, 5}, {0x04, 0x05, 0x00}},
        {"1 2 3 4", {1, 2, 3, 4}, {0x82, 1, 2, 0x01, 3, 0x01, 4, 0x00}},
        {"300 equal", std::vector<uint16_t>(300, 9), {0x7E, 9, 0x7E, 9, 0x30, 9, 0x00}},
        {"one value", {7}, {0x01, 7, 0x00}},
        {"a b", {7, 8}, {0x01, 7, 0x01, 8, 0x00}},
        {"a a", {7, 7}, {0x02, 7, 0x00}},
        {"low bytes", {0x1FF, 0x2FE}, {0x01, 0xFF, 0x01, 0xFE, 0x00}},
    };
    for (const RleCase& c : cases) {
        // Two items per value and two spare leave room for each of these rows: two different
        // values need five items and get six. The spare places are cut off afterwards, using the
        // returned count.
        Bytes out(2 * c.values.size() + 2);
        // The inputs are two-byte values while the output items are one byte wide, so only the low
        // byte is kept: 0x1FF comes out as 0xFF. The return value counts items, which equals bytes
        // only at this output width.
        const size_t items = rle_compact(c.values.data(), 2, out.data(), 1, c.values.size());
        out.resize(items);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    // With two-byte items the counts and the end mark widen as well as the values. Eight equal
    // values give three items (8, 0xFFFF, 0), which take six bytes with the high byte first.
    const std::vector<uint16_t> full(8, 0xFFFF);
    Bytes out(2 * (2 * 8 + 2));
    ASSERT_EQ(rle_compact(full.data(), 2, out.data(), 2, full.size()), 3u);
    out.resize(6);
    EXPECT_EQ(out, (Bytes{0x00, 0x08, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(SgiLayout, LongLiteralsSplitAt126) {
    std::vector<uint16_t> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(uint16_t(i));
    Bytes out(2 * values.size() + 2);
    out.resize(rle_compact(values.data(), 2, out.data(), 1, values.size()));
    // 198 literal values (126 + 72), then the last two as repeats of one, then the end.
    ASSERT_EQ(out.size(), 1 + 126 + 1 + 72 + 4 + 1u);
    // The second count sits at 127, right after the first count byte at 0 and its 126 values.
    EXPECT_EQ(out[0], 0x80 + 126);
    EXPECT_EQ(out[127], 0x80 + 72);
    EXPECT_EQ(Bytes(out.end() - 5, out.end()), (Bytes{1, 198, 1, 199, 0}));
}

TEST(SgiLayout, DistinctValuesSplitAt126) {
    // The literal packets, then the last two values as repeats of one each, then the end item.
    const struct {
        size_t count;
        // The lengths add up to the count less two, because the last two values are coded apart.
        // So 128 values still fit one literal packet of 126, and 129 is the first count that needs
        // another.
        std::vector<size_t> literals;
    } cases[] = {{127, {125}}, {128, {126}}, {129, {126, 1}}, {300, {126, 126, 46}}};
    for (const auto& c : cases) {
        // The values start at 1000, so their high bytes are never zero, and a swapped or dropped
        // byte in the two-byte output is noticed.
        std::vector<uint16_t> values;
        for (size_t i = 0; i < c.count; ++i)
            values.push_back(uint16_t(1000 + 7 * i));
        std::vector<uint16_t> expected;
        size_t next = 0;
        for (size_t length : c.literals) {
            expected.push_back(uint16_t(0x80 + length));
            expected.insert(expected.end(), values.begin() + std::ptrdiff_t(next),
                            values.begin() + std::ptrdiff_t(next + length));
            next += length;
        }
        expected.insert(expected.end(), {1, values[c.count - 2], 1, values[c.count - 1], 0});
        ASSERT_EQ(next, c.count - 2);
        // Two-byte items, big-endian.
        Bytes out(2 * (2 * c.count + 2));
        // The return value is in items, so it is doubled to get the size in bytes.
        out.resize(2 * rle_compact(values.data(), 2, out.data(), 2, c.count));
        Bytes expected_bytes;
        for (uint16_t item : expected)
            expected_bytes.insert(expected_bytes.end(), {uint8_t(item >> 8), uint8_t(item)});
        EXPECT_EQ(out, expected_bytes) << c.count;
    }
}

TEST(SgiLayout, HeaderAndRunLengthTables) {
    ScratchFolder folder;
    // 2 x 2 RGB, top row (A, A), bottom row (B, C).
    const std::vector<uint8_t> pixels = row_of({A, A, B, C});
    ASSERT_EQ(write_sgi_image(folder.file("r.sgi").c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1,
                              2, 2, 1, 0, 0),
              1);
    const Bytes file = read_file(folder.file("r.sgi"));
    EXPECT_EQ(big16(file, 0), 474u);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 1);
    EXPECT_EQ(big16(file, 4), 3u);
    EXPECT_EQ(big16(file, 6), 2u);
    EXPECT_EQ(big16(file, 8), 2u);
    EXPECT_EQ(big16(file, 10), 3u);
    EXPECT_EQ(big32(file, 12), 1u); // smallest value written
    EXPECT_EQ(big32(file, 16), 9u); // largest
    EXPECT_EQ(big32(file, 20), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[24])), "no name");
    EXPECT_EQ(big32(file, 104), 0u);
    // Rows written y 0: r, g, b, then y 1; table index y + 2z. Bottom row (B, C) is y 0: each of
    // its channels is two different values, 5 bytes; the top row's are repeats, 3 bytes.
    const uint32_t starts[6] = {560, 575, 565, 578, 570, 581};
    const uint32_t sizes[6] = {5, 3, 5, 3, 5, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(big32(file, 512 + 4 * i), starts[i]) << i;
        EXPECT_EQ(big32(file, 536 + 4 * i), sizes[i]) << i;
    }
    // The red of B and C, 4 and 7, takes the five bytes 1, 4, 1, 7, 0; the green row then starts
    // at 565 with 1, 5, 1.
    EXPECT_EQ(Bytes(file.begin() + 560, file.begin() + 568), (Bytes{1, 4, 1, 7, 0, 1, 5, 1}));
    EXPECT_EQ(Bytes(file.begin() + 575, file.end()), (Bytes{2, 1, 0, 2, 2, 0, 2, 3, 0}));
}

TEST(SgiLayout, VerbatimPlanesBottomRowFirst) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A, B, C, D}); // top (A, B), bottom (C, D)
    const std::vector<uint8_t> alpha = {21, 22, 23, 24};
    ASSERT_EQ(write_sgi_image(folder.file("v.sgi").c_str(), "", 1.0f, pixels.data(), 3,
                              alpha.data(), 1, 2, 2, 0, 0, 0),
              1);
    const Bytes file = read_file(folder.file("v.sgi"));
    EXPECT_EQ(file[2], 0);
    EXPECT_EQ(big16(file, 10), 4u);
    // Without compression there are no tables, so the data starts at 512. Whole planes follow one
    // another rather than interleaved pixels: red is 7, 10 from the bottom row and then 1, 4 from
    // the top, and alpha comes last in the same row order.
    EXPECT_EQ(tail(file, 512), (Bytes{7, 10, 1, 4, 8, 11, 2, 5, 9, 12, 3, 6, 23, 24, 21, 22}));
}

TEST(SgiLayout, SixteenBitVerbatimIsBigEndian) {
    ScratchFolder folder;
    const std::vector<uint16_t> pixels = {0x0102, 0x0304, 0xFFFF};
    ASSERT_EQ(write_sgi16_image(folder.file("w.sgi").c_str(), "", 1.0f, pixels.data(), 3, nullptr,
                                1, 1, 1, 0, 0, 1),
              1);
    const Bytes file = read_file(folder.file("w.sgi"));
    EXPECT_EQ(file[3], 2);
    // The extremes are those of whole 16-bit values, not of their separate bytes.
    EXPECT_EQ(big32(file, 12), 0x0102u);
    EXPECT_EQ(big32(file, 16), 0xFFFFu);
    // swapped: the buffer holds b, g, r
    EXPECT_EQ(tail(file, 512), (Bytes{0xFF, 0xFF, 0x03, 0x04, 0x01, 0x02}));
}

// The header's smallest and largest value, for verbatim files of both sizes, with the alpha in a
// plane of its own and in place: every value sits in the middle of the range but one low and one
// high one, put in a channel and pixel of their own (within a row's sixteen-byte steps and in the
// values after the last step, the alpha plane), so that each place is looked at.
TEST(SgiLayout, VerbatimExtremesCoverEveryPlaceAndValue) {
    struct Extreme {
        int x, row, channel; // channel 3: alpha
        uint16_t value;
    };
    // Each pair lies on both sides of the middle value, so the header must show exactly these two.
    // In the wide case with 0x7FFE and 0x8003 they also lie on both sides of the sign bit: a
    // signed comparison would take 0x8003 for a negative number and swap them.
    const struct {
        bool wide;
        int width, height;
        Extreme low, high;
    } cases[] = {
        {false, 1, 1, {0, 0, 0, 3}, {0, 0, 3, 250}},
        {false, 100, 3, {99, 2, 2, 0}, {63, 0, 1, 255}},
        {false, 33, 2, {32, 1, 3, 7}, {31, 0, 2, 201}},
        {true, 1, 1, {0, 0, 1, 0x0102}, {0, 0, 0, 0xFEFD}},
        {true, 100, 3, {99, 2, 3, 0}, {35, 1, 2, 0xFFFF}},
        {true, 70, 2, {64, 0, 0, 0x7FFE}, {69, 1, 3, 0x8003}},
        {true, 40, 2, {5, 1, 3, 0x0005}, {17, 0, 0, 0xFFF0}},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        const size_t count = size_t(c.width) * c.height;
        const uint16_t middle = c.wide ? 0x7FFF : 100;
        std::vector<uint16_t> pixels(3 * count, middle), alpha(count, middle);
        for (const Extreme& e : {c.low, c.high}) {
            // The row is counted as it lies in the buffer. Position 99 in row 2 of a width of 100
            // is pixel 299, the last of the 300.
            const size_t pixel = size_t(e.row) * c.width + e.x;
            (e.channel == 3 ? alpha[pixel] : pixels[3 * pixel + e.channel]) = e.value;
        }
        std::vector<uint16_t> in_place(4 * count);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < 4; ++k)
                in_place[4 * i + k] = k == 3 ? alpha[i] : pixels[3 * i + k];
        for (const bool alpha_in_place : {false, true}) {
            const std::vector<uint16_t>& colour = alpha_in_place ? in_place : pixels;
            // Steps count values, not bytes, so the same numbers serve both sample sizes. With
            // alpha in place, colour and alpha share one buffer with a step of 4, and the alpha
            // pointer starts three values in.
            const int pixel_step = alpha_in_place ? 4 : 3, alpha_step = alpha_in_place ? 4 : 1;
            const size_t alpha_at = alpha_in_place ? 3 : 0;
            const std::string path = folder.file("x.sgi");
            if (c.wide) {
                const uint16_t* alpha_values = alpha_in_place ? in_place.data() : alpha.data();
                ASSERT_EQ(write_sgi16_image(path.c_str(), "", 1.0f, colour.data(), pixel_step,
                                            alpha_values + alpha_at, alpha_step, c.width, c.height,
                                            0, 0, 0),
                          1);
            } else {
                // Narrowing to bytes loses nothing here, because the values in the cases that are
                // not wide stay at or below 255.
                const std::vector<uint8_t> colour8(colour.begin(), colour.end()),
                    alpha8(alpha.begin(), alpha.end());
                const uint8_t* alpha_values = alpha_in_place ? colour8.data() : alpha8.data();
                ASSERT_EQ(write_sgi_image(path.c_str(), "", 1.0f, colour8.data(), pixel_step,
                                          alpha_values + alpha_at, alpha_step, c.width, c.height, 0,
                                          0, 0),
                          1);
            }
            const Bytes file = read_file(path);
            // The size also shows that all four planes were written, with two bytes per value in
            // the wide cases. It is an ASSERT because the header fields are read next.
            ASSERT_EQ(file.size(), 512 + 4 * count * (c.wide ? 2 : 1));
            EXPECT_EQ(big32(file, 12), c.low.value)
                << c.wide << " " << c.width << " " << alpha_in_place;
            EXPECT_EQ(big32(file, 16), c.high.value)
                << c.wide << " " << c.width << " " << alpha_in_place;
        }
    }
}

// The library's stored rows, without a front end: each is taken once, where it was given room.
TEST(SgiLayout, StoredRowsAreTakenOnlyWhereRoomWasGiven) {
    ScratchFolder folder;
    // Opened for writing as verbatim with two bytes per value, in three dimensions: 2 wide, 1
    // high, 3 channels.
    SgiImage* image = iopen(folder.file("s.sgi").c_str(), "w", sgi_type(false, 2), 3, 2, 1, 3);
    ASSERT_NE(image, nullptr);
    // No room has been asked for yet, so there is nothing to take. The refusal leaves the image
    // usable for the rows below.
    EXPECT_EQ(put_stored_row(image, 0), -1);
    for (int z = 0; z < 3; ++z) {
        uint8_t* row = stored_row(image, 0, z);
        ASSERT_NE(row, nullptr);
        // Two big-endian 16-bit values, for z = 0 these are 0x0010 and 0x8020. The caller supplies
        // the bytes in file order, and they reach the file unchanged.
        const uint8_t values[4] = {uint8_t(z), uint8_t(0x10 + z), 0x80, uint8_t(0x20 + z)};
        std::memcpy(row, values, sizeof values);
        // Taking a row returns its number of values, here the width 2, and uses up the room given.
        // A second call for the same row gets -1 until stored_row is asked again.
        EXPECT_EQ(put_stored_row(image, z), 2) << z;
        EXPECT_EQ(put_stored_row(image, z), -1) << z;
    }
    ASSERT_EQ(iclose(image), 0);
    const Bytes file = read_file(folder.file("s.sgi"));
    // The smallest value is from z = 0 and the largest from z = 2. Reading the stored bytes in
    // little-endian order would give 0x1000 and 0x2280 instead.
    EXPECT_EQ(big32(file, 12), 0x0010u);
    EXPECT_EQ(big32(file, 16), 0x8022u);
    EXPECT_EQ(tail(file, 512),
              (Bytes{0, 0x10, 0x80, 0x20, 1, 0x11, 0x80, 0x21, 2, 0x12, 0x80, 0x22}));
}

TEST(SgiLayout, NoRowsKeepsTheStartingExtremes) {
    ScratchFolder folder;
    // A height of 0 is accepted, and with no row to read the pixel pointer may be null. The file
    // is then the bare 512-byte header.
    ASSERT_EQ(write_sgi_image(folder.file("e.sgi").c_str(), "", 1.0f, nullptr, 3, nullptr, 1, 4, 0,
                              0, 0, 0),
              1);
    const Bytes file = read_file(folder.file("e.sgi"));
    ASSERT_EQ(file.size(), 512u);
    // With no values looked at, the smallest stays above the largest. The starting minimum exceeds
    // every 16-bit value, so the first real value would always replace it.
    EXPECT_EQ(big32(file, 12), 10000000u);
    EXPECT_EQ(big32(file, 16), 0u);
}

// ---- BMP -------------------------------------------------------------------------------------

TEST(BmpLayout, HeaderPaddingAndSizes) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A, B}); // 1 x 2: top A, bottom B
    ASSERT_EQ(write_bmp_image(folder.file("p.bmp").c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1,
                              1, 2, 0, 0, 0),
              1);
    const Bytes file = read_file(folder.file("p.bmp"));
    // A row is padded to a multiple of four bytes, so one pixel of three bytes takes four. Two
    // rows make the 8 bytes stored at offset 34, and with the 54 header bytes the file has 62, the
    // total stored at offset 2.
    ASSERT_EQ(file.size(), 62u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(little32(file, 2), 62u);
    EXPECT_EQ(little32(file, 6), 0u);
    EXPECT_EQ(little32(file, 10), 54u);
    EXPECT_EQ(little32(file, 14), 40u);
    EXPECT_EQ(little32(file, 18), 1u);
    EXPECT_EQ(little32(file, 22), 2u);
    EXPECT_EQ(little16(file, 26), 1u);
    EXPECT_EQ(little16(file, 28), 24u);
    EXPECT_EQ(little32(file, 30), 0u);
    EXPECT_EQ(little32(file, 34), 8u);
    for (size_t at = 38; at < 54; at += 4)
        EXPECT_EQ(little32(file, at), 0u);
    // Bottom row first, b g r, one zero byte of padding.
    EXPECT_EQ(tail(file, 54), (Bytes{6, 5, 4, 0, 3, 2, 1, 0}));
}

TEST(BmpLayout, WidthFourNeedsNoPadding) {
    ScratchFolder folder;
    const std::vector<uint8_t> pixels = row_of({A, B, C, D});
    ASSERT_EQ(write_bmp_image(folder.file("f.bmp").c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1,
                              4, 1, 0, 0, 0),
              1);
    // Four pixels take 12 bytes, already a multiple of four, so a writer that always added padding
    // would fail here.
    EXPECT_EQ(read_file(folder.file("f.bmp")).size(), 54u + 12);
}

// ---- YUV -------------------------------------------------------------------------------------

struct YuvCase {
    const char* what;
    Pixel pixel;
    int width;
    Bytes expected;
};

TEST(YuvLayout, StudioRangeGroups) {
    // Two pixels form a group of U, Y0, V, Y1, with luma between 16 and 235 and neutral chroma at
    // 128. The fraction lost in rounding is carried to the next pixel: grey 128 has luma 125.93,
    // so the first pixel gives 125 and the next ones 126. Chroma takes a quarter of its weight
    // from the pixel before the group, and neutral stands in at the start of the file, so the
    // first red group has V = 211 and the second reaches 240.
    const YuvCase cases[] = {
        {"white", {255, 255, 255}, 2, {128, 235, 128, 235}},
        {"black", {0, 0, 0}, 2, {128, 16, 128, 16}},
        {"grey",
         {128, 128, 128},
         8,
         {128, 125, 128, 126, 128, 126, 128, 126, 128, 126, 128, 126, 128, 126, 128, 126}},
        {"red", {255, 0, 0}, 4, {99, 81, 211, 81, 90, 82, 240, 81}},
    };
    ScratchFolder folder;
    for (const YuvCase& c : cases) {
        std::vector<uint8_t> row;
        for (int x = 0; x < c.width; ++x)
            row.insert(row.end(), {c.pixel.r, c.pixel.g, c.pixel.b});
        ASSERT_EQ(write_yuv_image(folder.file("y.yuv").c_str(), "", 1.0f, row.data(), 3, nullptr, 1,
                                  c.width, 1, 0, 0, 0),
                  1);
        EXPECT_EQ(read_file(folder.file("y.yuv")), c.expected) << c.what;
    }
}

TEST(YuvLayout, OddWidthRepeatsTheLastPixel) {
    ScratchFolder folder;
    const Pixel white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0};
    // Three pixels need two groups, so each row takes 8 bytes. In the second group of the first
    // row the pixel before the pair is black, whose chroma is neutral, which gives the same 99 and
    // 211 as the first red group of the test above.
    const std::vector<uint8_t> pixels = row_of({white, black, red, white, black, red});
    ASSERT_EQ(write_yuv_image(folder.file("o.yuv").c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1,
                              3, 2, 0, 0, 0),
              1);
    // Each row ends with the pair (red, red): red's luma 81 as Y0 and Y1 (82 where the carried
    // remainder lifts it). The second row's chroma takes a quarter of the first row's last red.
    EXPECT_EQ(read_file(folder.file("o.yuv")),
              (Bytes{128, 235, 128, 16, 99, 81, 211, 81, 119, 235, 156, 16, 99, 82, 212, 81}));
}

// ---- TIFF and JPEG ---------------------------------------------------------------------------

TEST(JpegLayout, QualityOneAndHundredAreAccepted) {
    ScratchFolder folder;
    const Picture picture = test_picture(16, 9);
    const PixelBuffers buffers = writer_buffers(picture, false, false);
    // For JPEG the argument that switches compression elsewhere is the quality. These are the two
    // ends of its range.
    for (int quality : {1, 100}) {
        ASSERT_EQ(write_jpeg_image(folder.file("q.jpg").c_str(), "", 1.0f, buffers.pixels8.data(),
                                   3, buffers.alpha8.data(), 1, 16, 9, quality, 0, 0),
                  1);
        const Bytes file = read_file(folder.file("q.jpg"));
        ASSERT_GE(file.size(), 4u);
        // 0xFF 0xD8 is the start-of-image marker that opens a JPEG stream.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
    }
}

// ---- Refusals --------------------------------------------------------------------------------

struct RefusalCase {
    const char* what;
    ImageWriter writer;
    const char* name;
    int width, height;
};

TEST(WriterRefusals, SizesTheFormatCannotHoldWriteNothing) {
    // PIC, TGA and SGI keep sizes in 16 bits, so 65535 is their limit, while libjpeg stops at
    // 65500. For BMP both sizes fit their 32-bit fields, but the pixels would take 2000000000 * 3
    // * 3 bytes, about 18 GB, more than its 32-bit file size can state.
    const RefusalCase cases[] = {
        {"PIC wide", write_pic_image, "w.pic", 65536, 1},
        {"PIC tall", write_pic_image, "t.pic", 1, 65536},
        {"TGA wide", write_tga_image, "w.tga", 70000, 1},
        {"SGI tall", write_sgi_image, "t.sgi", 1, 65536},
        {"SGI16 wide", write_sgi16_image, "w.sgi", 65536, 1},
        {"BMP over 4 GB", write_bmp_image, "b.bmp", 2000000000, 3},
        {"JPEG wide", write_jpeg_image, "w.jpg", 65501, 1},
        {"JPEG empty", write_jpeg_image, "e.jpg", 0, 1},
        {"negative", write_tiff_image, "n.tif", -1, 1},
        {"negative YUV", write_yuv_image, "n.yuv", 1, -1},
    };
    ScratchFolder folder;
    // The buffer is far smaller than the sizes claimed, so a refusal has to come before pixels are
    // read. Its elements are 16 bits wide because one of the writers takes 16-bit samples.
    const std::vector<uint16_t> pixels(64, 0);
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(c.writer(folder.file(c.name).c_str(), "", 1.0f, pixels.data(), 3, nullptr, 1,
                           c.width, c.height, 0, 0, 0),
                  0)
            << c.what;
    }
    // A refusal must leave no file behind, not even an empty one or a lone header.
    EXPECT_TRUE(folder.names().empty());
    // An empty or null path is refused by every writer with the same 0. The size 1 x 1 is one that
    // the formats can hold, so only the path can be the reason.
    const ImageWriter all[] = {write_pic_image,  write_tga_image,  write_tiff_image,
                               write_jpeg_image, write_yuv_image,  write_bmp_image,
                               write_sgi_image,  write_sgi16_image};
    for (ImageWriter writer : all) {
        EXPECT_EQ(writer("", "", 1.0f, pixels.data(), 3, nullptr, 1, 1, 1, 0, 0, 0), 0);
        EXPECT_EQ(writer(nullptr, "", 1.0f, pixels.data(), 3, nullptr, 1, 1, 1, 0, 0, 0), 0);
    }
}

} // namespace
