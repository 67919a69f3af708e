// Files the writers make, read back by programs that share no code with them: OpenImageIO's
// oiiotool for the lossless formats, tiffdump for the TIFF fields, cjpeg and djpeg for JPEG, and
// ffmpeg for the 4:2:2 video rows; plus small readers of the layouts for what those cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

#include "image_writer.h"
#include "test_support.h"

namespace {

// One output format and what can be expected of it. The tables below fill the members by position,
// so a new member or another order has to be carried through all of them. The shared writer type
// lets write_case call any of these formats in the same way.
struct Format {
    const char* name;
    ImageWriter writer;
    const char* extension;
    bool wide;       // 16-bit values
    bool has_alpha;  // can carry an alpha channel
    bool oiio_reads; // uncompressed PIC is beyond OpenImageIO's reader
};

// One file to write and read back. flip and swap say how the buffers are laid out and are also
// passed to the writer, so the decoded picture has to be the same for all their combinations.
struct LosslessCase {
    Format format;
    bool alpha;
    int compress;
    bool flip, swap;
    std::string file;
    // Last and with a default, so that shorter initialisers leave it false. It takes effect
    // without looking at alpha, so a case that sets it needs alpha set too, or the alpha in the
    // file is not compared.
    bool interleaved = false; // the alpha in place after each pixel's colour, four values a pixel
};

// PIC needs two entries because its run-length and uncompressed files differ in which reader can
// take them.
const Format pic_rle{"PIC", write_pic_image, ".pic", false, true, true};
const Format pic_raw{"PIC", write_pic_image, ".pic", false, true, false};
// The first index is the format, the second the compress flag: column 0 for plain files, column 1
// for compressed ones. The formats other than PIC repeat the same entry. The large-frame test
// picks rows by number (0 PIC, 1 TGA, 2 TIFF, 3 BMP, 4 SGI, 5 SGI16), so a row put in between
// would quietly change its cases.
const Format lossless_formats[][2] = {
    {pic_raw, pic_rle},
    {{"TGA", write_tga_image, ".tga", false, true, true},
     {"TGA", write_tga_image, ".tga", false, true, true}},
    {{"TIFF", write_tiff_image, ".tif", false, true, true},
     {"TIFF", write_tiff_image, ".tif", false, true, true}},
    {{"BMP", write_bmp_image, ".bmp", false, false, true},
     {"BMP", write_bmp_image, ".bmp", false, false, true}},
    {{"SGI", write_sgi_image, ".sgi", false, true, true},
     {"SGI", write_sgi_image, ".sgi", false, true, true}},
    {{"SGI16", write_sgi16_image, ".sgi", true, true, true},
     {"SGI16", write_sgi16_image, ".sgi", true, true, true}},
};

// The label of a case in failure messages, for example "SGI16 compressed alpha in place flip".
std::string describe(const LosslessCase& c) {
    return std::string(c.format.name) + (c.compress ? " compressed" : " plain") +
           (c.alpha ? (c.interleaved ? " alpha in place" : " alpha") : "") +
           (c.flip ? " flip" : "") + (c.swap ? " swap" : "");
}

// Pixels of `step` values followed by their alpha value, from pixels of `step - 1` values and a
// run of alpha values.
template <class Value>
std::vector<Value> with_alpha_in_place(const std::vector<Value>& pixels,
                                       const std::vector<Value>& alpha) {
    std::vector<Value> joined;
    // The length of alpha sets the number of pixels, and pixels must hold three values for each of
    // them. Colours 1 2 3 4 5 6 with alphas 7 8 become 1 2 3 7 4 5 6 8; with no alpha values the
    // result is empty.
    for (size_t i = 0; i < alpha.size(); ++i) {
        joined.insert(joined.end(), pixels.begin() + 3 * i, pixels.begin() + 3 * i + 3);
        joined.push_back(alpha[i]);
    }
    return joined;
}

// Lays the picture out as the case asks, calls the format's writer and returns its result, which
// the tests compare with 1. The vectors the pointers refer to live until the writer has returned.
int write_case(const LosslessCase& c, const Picture& picture) {
    const PixelBuffers buffers = writer_buffers(picture, c.flip, c.swap);
    if (c.interleaved) {
        // Both widths are joined, though the writer receives only the one that suits the format.
        const std::vector<uint8_t> rgba8 = with_alpha_in_place(buffers.pixels8, buffers.alpha8);
        const std::vector<uint16_t> rgba16 = with_alpha_in_place(buffers.pixels16, buffers.alpha16);
        const void* pixels = c.format.wide ? (const void*)rgba16.data() : (const void*)rgba8.data();
        // The alpha pointer goes into the same buffer as the colours, three values on, and both
        // advance by 4. Offset and step count values, not bytes: for 16-bit data the first alpha
        // lies 6 bytes in and the step is still 4.
        const void* alpha =
            c.format.wide ? (const void*)(rgba16.data() + 3) : (const void*)(rgba8.data() + 3);
        return c.format.writer(c.file.c_str(), "readback", 1.0f, pixels, 4, alpha, 4, picture.width,
                               picture.height, c.compress, c.flip, c.swap);
    }
    const void* pixels =
        c.format.wide ? (const void*)buffers.pixels16.data() : (const void*)buffers.pixels8.data();
    // A null pointer is how a writer is told that there is no alpha; the alpha step of 1 is passed
    // all the same.
    const void* alpha = !c.alpha        ? nullptr
                        : c.format.wide ? (const void*)buffers.alpha16.data()
                                        : (const void*)buffers.alpha8.data();
    return c.format.writer(c.file.c_str(), "readback", 1.0f, pixels, 3, alpha, 1, picture.width,
                           picture.height, c.compress, c.flip, c.swap);
}

void expect_same_pixels(const Picture& decoded, const Picture& expected, bool alpha,
                        const std::string& what) {
    // The sizes come first because the loops index decoded by the expected size. A failed ASSERT
    // returns from this function only, and the caller goes on to its next case.
    ASSERT_EQ(decoded.width, expected.width) << what;
    ASSERT_EQ(decoded.height, expected.height) << what;
    // Reporting stops soon after five mismatches, so that a wholly wrong picture does not flood
    // the log. The limit is tested between pixels, not between channels: with four found, one more
    // pixel can add four, making eight at most.
    int mismatches = 0;
    for (int row = 0; row < expected.height && mismatches < 5; ++row)
        for (int x = 0; x < expected.width && mismatches < 5; ++x)
            for (int c = 0; c < (alpha ? 4 : 3); ++c)
                if (decoded.at(x, row, c) != expected.at(x, row, c)) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << row << ") channel " << c
                                  << " is " << decoded.at(x, row, c) << ", expected "
                                  << expected.at(x, row, c);
                    ++mismatches;
                }
}

TEST(WriterReadback, LosslessFormatsDecodeToTheSamePixels) {
    ScratchFolder folder;
    const Picture bytes_picture = test_picture(37, 21);
    const Picture wide_picture = test_picture(37, 21, true);
    std::vector<LosslessCase> cases;
    // Five formats with alpha give 2 * 3 * 4 = 24 cases each and BMP, without it, gives 8, so 128
    // files are written.
    for (const auto& variants : lossless_formats)
        for (int compress : {0, 1})
            for (int layout : {0, 1, 2}) // no alpha, alpha beside, alpha in place
                for (bool flip : {false, true})
                    for (bool swap : {false, true}) {
                        const Format& format = variants[compress];
                        const bool alpha = layout > 0;
                        if (alpha && !format.has_alpha) continue;
                        LosslessCase c{format, alpha, compress, flip, swap, "", layout == 2};
                        // The number of cases so far makes each name unique, which matters because
                        // all the files have to exist together when oiiotool reads them below.
                        c.file =
                            folder.file("case" + std::to_string(cases.size()) + format.extension);
                        cases.push_back(c);
                    }
    std::vector<std::string> oiio_files;
    for (const LosslessCase& c : cases) {
        const Picture& picture = c.format.wide ? wide_picture : bytes_picture;
        ASSERT_EQ(write_case(c, picture), 1) << describe(c);
        if (c.format.oiio_reads) oiio_files.push_back(c.file);
    }
    // One call decodes all the files instead of one per case. The option asks OpenImageIO to leave
    // the colours as stored; otherwise it may multiply them by alpha on reading, and they would no
    // longer equal the picture's.
    const std::vector<Picture> decoded =
        oiio_pictures(oiio_files, "--iconfig oiio:UnassociatedAlpha 1");
    // next moves on only for cases whose file went into oiio_files, which keeps decoded in step
    // with cases although the uncompressed PIC files are missing from it.
    size_t next = 0;
    for (const LosslessCase& c : cases) {
        const Picture& expected = c.format.wide ? wide_picture : bytes_picture;
        // The PIC files all go through the tests' own reader; the run-length ones are checked by
        // oiiotool as well.
        if (c.format.writer == write_pic_image)
            expect_same_pixels(read_pic(read_file(c.file)), expected, c.alpha,
                               describe(c) + " (layout reader)");
        if (c.format.oiio_reads)
            expect_same_pixels(decoded[next++], expected, c.alpha, describe(c) + " (oiiotool)");
    }
}

// A frame larger than the blocks the writers gather their rows in (a quarter megabyte; an SGI
// file keeps one per channel plane, which planes of this size outgrow), with an odd width, so
// that rows meet the block edges anywhere.
TEST(WriterReadback, FramesBeyondOneWriteBlockDecodeToTheSamePixels) {
    ScratchFolder folder;
    // One channel plane is 1031 * 520 = 536,120 bytes, a little more than two quarter-megabyte
    // blocks, and a row of three byte values is 3093 bytes, an odd length.
    const Picture bytes_picture = test_picture(1031, 520);
    const Picture wide_picture = test_picture(1031, 520, true);
    // The column chosen from lossless_formats and the compress number have to agree: the column
    // decides which reader is used, while the number is what the writer receives. The file names
    // differ because all the files stay in one folder until they are read.
    const LosslessCase cases[] = {
        {lossless_formats[1][0], false, 0, false, true, folder.file("plain.tga")},
        {lossless_formats[1][1], true, 1, true, false, folder.file("runs.tga")},
        {lossless_formats[2][0], false, 0, false, false, folder.file("in_place.tif")},
        {lossless_formats[2][0], true, 0, true, true, folder.file("gathered.tif")},
        {lossless_formats[3][0], false, 0, false, false, folder.file("plain.bmp")},
        {lossless_formats[4][0], true, 0, false, true, folder.file("planes.sgi")},
        {lossless_formats[4][1], true, 1, false, false, folder.file("runs.sgi")},
        {lossless_formats[5][0], false, 0, true, false, folder.file("planes16.sgi")},
        {lossless_formats[5][1], true, 1, false, false, folder.file("runs16.sgi")},
        {lossless_formats[0][0], true, 0, false, false, folder.file("in_place.pic"), true},
        {lossless_formats[1][0], true, 0, false, true, folder.file("in_place.tga"), true},
        {lossless_formats[2][0], true, 0, false, false, folder.file("rgba_in_place.tif"), true},
        {lossless_formats[4][0], true, 0, true, false, folder.file("in_place.sgi"), true},
        {lossless_formats[5][0], true, 0, false, true, folder.file("in_place16.sgi"), true},
    };
    std::vector<std::string> files;
    for (const LosslessCase& c : cases) {
        ASSERT_EQ(write_case(c, c.format.wide ? wide_picture : bytes_picture), 1) << describe(c);
        if (c.format.oiio_reads) files.push_back(c.file);
    }
    const std::vector<Picture> decoded = oiio_pictures(files, "--iconfig oiio:UnassociatedAlpha 1");
    // Without this check a missing picture would make decoded[next++] below read past the end.
    ASSERT_EQ(decoded.size(), files.size());
    size_t next = 0;
    for (const LosslessCase& c : cases) {
        const Picture& expected = c.format.wide ? wide_picture : bytes_picture;
        // Here each file is read once: the uncompressed PIC by the layout reader, the others by
        // oiiotool.
        if (c.format.oiio_reads)
            expect_same_pixels(decoded[next++], expected, c.alpha, describe(c));
        else
            expect_same_pixels(read_pic(read_file(c.file)), expected, c.alpha,
                               describe(c) + " (layout reader)");
    }
}

// The layout reader of the tests agrees with OpenImageIO on a run-length picture, so its reading
// of the uncompressed ones can be trusted.
TEST(WriterReadback, PicLayoutReaderAgreesWithOpenImageIO) {
    ScratchFolder folder;
    const Picture picture = test_picture(40, 9);
    const PixelBuffers buffers = writer_buffers(picture, false, false);
    const std::string file = folder.file("check.pic");
    // Compression is on because OpenImageIO reads only the run-length form.
    ASSERT_EQ(write_pic_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3,
                              buffers.alpha8.data(), 1, 40, 9, 1, 0, 0),
              1);
    // The oiiotool picture takes the place of the expected one, so in a failure message "expected"
    // is OpenImageIO's value. Alpha is compared too.
    expect_same_pixels(read_pic(read_file(file)),
                       oiio_picture(file, "--iconfig oiio:UnassociatedAlpha 1"), true,
                       "layout reader against oiiotool");
}

// Maps each tag number to the text of its values. A line such as "ImageWidth (256) SHORT (3)
// 1<300>" gives fields[256] = "300", and several values stay together as in "8 8 8". If a tag
// appeared twice, the later one would remain.
std::map<int, std::string> tiff_fields(const std::string& file) {
    std::map<int, std::string> fields;
    const std::string text = command_output("tiffdump '" + file + "'");
    const std::regex field(R"(\((\d+)\) \w+ \(\d+\) \d+<([^>]*)>)");
    // The iterator keeps pointers to both the text and the regex, so each must be a named object
    // that outlives the loop.
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it)
        fields[std::stoi((*it)[1])] = (*it)[2];
    return fields;
}

TEST(WriterReadback, TiffFields) {
    ScratchFolder folder;
    // A width of 300 does not fit in one byte, so a width cut to its low byte would read as 44.
    const Picture picture = test_picture(300, 5);
    const PixelBuffers buffers = writer_buffers(picture, false, false);
    for (bool alpha : {false, true}) {
        for (int compress : {0, 1}) {
            const std::string file = folder.file("f.tif");
            ASSERT_EQ(write_tiff_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3,
                                       alpha ? buffers.alpha8.data() : nullptr, 1, 300, 5, compress,
                                       0, 0),
                      1);
            std::map<int, std::string> fields = tiff_fields(file);
            SCOPED_TRACE(std::string(alpha ? "alpha" : "no alpha") + (compress ? " packbits" : ""));
            // operator[] adds an empty string for a tag that is not there, so a missing field
            // fails as "" against the expected text rather than throwing.
            EXPECT_EQ(fields[256], "300");
            EXPECT_EQ(fields[257], "5");
            EXPECT_EQ(fields[258], alpha ? "8 8 8 8" : "8 8 8");
            EXPECT_EQ(fields[259], compress ? "32773" : "1");
            EXPECT_EQ(fields[262], "2");
            EXPECT_EQ(fields[266], "1");
            EXPECT_EQ(fields[274], "1");
            EXPECT_EQ(fields[277], alpha ? "4" : "3");
            // Rows per strip equals the height, so the whole picture is a single strip.
            EXPECT_EQ(fields[278], "5");
            EXPECT_EQ(fields[284], "1");
            if (alpha) {
                EXPECT_EQ(fields[338], "2"); // unassociated alpha
            } else {
                // count looks without inserting; fields[338] would create the entry whose absence
                // is being checked.
                EXPECT_EQ(fields.count(338), 0u);
            }
        }
    }
}

TEST(WriterReadback, JpegMatchesCjpegAtTheSameQuality) {
    ScratchFolder folder;
    const Picture picture = test_picture(45, 31);
    write_file(folder.file("in.ppm"), ppm_of(picture));
    for (int quality : {1, 75, 100}) {
        const std::string reference = folder.file("ref" + std::to_string(quality) + ".jpg");
        int status = -1;
        // The -baseline switch holds the quantization values to 8 bits, which matters at very low
        // quality, where scaling would take them beyond 255. status starts at -1, so it has to be
        // set to 0 for the test to go on.
        command_output("cjpeg -quality " + std::to_string(quality) + " -baseline -outfile '" +
                           reference + "' '" + folder.file("in.ppm") + "'",
                       &status);
        ASSERT_EQ(status, 0);
        command_output("djpeg -outfile '" + folder.file("ref.ppm") + "' '" + reference + "'");
        const Bytes reference_decode = read_file(folder.file("ref.ppm"));
        // The reference is made once per quality; all four layouts of the same picture have to
        // match it.
        for (bool flip : {false, true}) {
            for (bool swap : {false, true}) {
                SCOPED_TRACE("quality " + std::to_string(quality) + (flip ? " flip" : "") +
                             (swap ? " swap" : ""));
                const PixelBuffers buffers = writer_buffers(picture, flip, swap);
                const std::string file = folder.file("ours.jpg");
                // The argument that switches compression in the lossless writers carries the
                // quality here. Alpha is passed although the PPM given to cjpeg has none, so the
                // result must not depend on it.
                ASSERT_EQ(write_jpeg_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3,
                                           buffers.alpha8.data(), 1, 45, 31, quality, flip, swap),
                          1);
                const Bytes ours = read_file(file);
                // Identical files need no decoding. Files that differ, say in their headers, still
                // pass if djpeg turns both into the same pixels.
                if (ours == read_file(reference)) continue;
                command_output("djpeg -outfile '" + folder.file("ours.ppm") + "' '" + file + "'");
                EXPECT_EQ(read_file(folder.file("ours.ppm")), reference_decode);
            }
        }
    }
}

TEST(WriterReadback, JpegDecodesCloseToThePicture) {
    ScratchFolder folder;
    const Picture picture = test_picture(64, 48);
    const PixelBuffers buffers = writer_buffers(picture, true, false);
    const std::string file = folder.file("close.jpg");
    // The 1 and 0 at the end repeat the flip and swap given to writer_buffers above; the two have
    // to agree, or the picture would come out upside down.
    ASSERT_EQ(write_jpeg_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3, nullptr, 1, 64,
                               48, 95, 1, 0),
              1);
    command_output("djpeg -outfile '" + folder.file("close.ppm") + "' '" + file + "'");
    const Picture decoded = picture_of_ppm(read_file(folder.file("close.ppm")));
    ASSERT_EQ(decoded.width, 64);
    ASSERT_EQ(decoded.height, 48);
    // The flat band on the left survives almost exactly, the band and the ramp on average; the
    // noise on the right is beyond any JPEG.
    double total = 0;
    for (int row = 0; row < 48; ++row)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) {
                const int difference = std::abs(decoded.at(x, row, c) - picture.at(x, row, c));
                total += difference;
                // Rows 3 to 19 of the first 16 columns have to stay within 3 levels in each
                // channel; the rest counts only towards the mean.
                if (x < 16 && row > 2 && row < 20) {
                    EXPECT_LE(difference, 3);
                }
            }
    // The mean is over 40 * 48 * 3 = 5760 values, so the differences may add up to just under
    // 46,080.
    EXPECT_LT(total / (40 * 48 * 3), 8.0);
    const Picture through_oiio = oiio_picture(file);
    EXPECT_EQ(through_oiio.width, 64);
    EXPECT_EQ(through_oiio.height, 48);
}

// The 4:2:2 rows worked out from the conversion's definition: weighted sums in 16.16 fixed
// point, floor division, remainders and the chroma filter carried from pair to pair.
Bytes reference_yuv(const Picture& picture) {
    // Division in C++ rounds towards zero, so a negative sum with a remainder needs one less:
    // -70000 / 65536 is -1 and becomes -2, while -65536 divides evenly and stays -1.
    auto floor_shift = [](long long sum) {
        long long q = sum / 65536;
        if (sum % 65536 != 0 && sum < 0) --q;
        return q;
    };
    // Declared outside both loops, so the remainders and the chroma carry pass from the end of one
    // row into the next. Setting them back for each row would give other bytes.
    long long luma_rest = 0, cb_rest = 0, cr_rest = 0, cb_carry = 0, cr_carry = 0;
    Bytes out;
    for (int row = 0; row < picture.height; ++row) {
        for (int x = 0; x < picture.width; x += 2) {
            // With an odd width the last pixel is paired with itself: at width 37, x = 36 gives xq
            // = 36. Widths 37 and 38 both make 19 pairs, or 76 bytes a row.
            const int xq = x + 1 < picture.width ? x + 1 : x;
            const long long pr = picture.at(x, row, 0), pg = picture.at(x, row, 1),
                            pb = picture.at(x, row, 2);
            const long long qr = picture.at(xq, row, 0), qg = picture.at(xq, row, 1),
                            qb = picture.at(xq, row, 2);
            // The weights add up to 56284, so white gives 255 * 56284 = 14,352,420, which is 219
            // after the floor division with 36 left over; with the 16 added below that is 235.
            const long long y0 = luma_rest + 16829 * pr + 33039 * pg + 6416 * pb;
            // As the quotient is rounded down, the remainder lies between 0 and 65535 even for
            // negative sums. It is added to the next pixel, so the rounding does not build up.
            luma_rest = y0 - floor_shift(y0) * 65536;
            const long long y1 = luma_rest + 16829 * qr + 33039 * qg + 6416 * qb;
            luma_rest = y1 - floor_shift(y1) * 65536;
            // The second pixel's weights are about half the first's. A pair's chroma is thus a
            // quarter from the previous pair's second pixel, half from its own first and a quarter
            // from its own second. Each set of chroma weights adds up to zero, so grey adds
            // nothing.
            const long long cb_q = -2426 * qr - 4765 * qg + 7191 * qb;
            const long long cb = cb_rest + cb_carry + (-4853 * pr - 9530 * pg + 14383 * pb) + cb_q;
            cb_rest = cb - floor_shift(cb) * 65536;
            // Replaced only after cb has used the old value, which belongs to the previous pair.
            cb_carry = cb_q;
            const long long cr_q = 7193 * qr - 6023 * qg - 1170 * qb;
            const long long cr = cr_rest + cr_carry + (14386 * pr - 12046 * pg - 2340 * pb) + cr_q;
            cr_rest = cr - floor_shift(cr) * 65536;
            cr_carry = cr_q;
            // The byte order is Cb, Y, Cr, Y, the uyvy422 layout that the ffmpeg test names. The
            // mask keeps the low eight bits; nothing is clamped.
            out.push_back(uint8_t((floor_shift(cb) + 128) & 0xFF));
            out.push_back(uint8_t((floor_shift(y0) + 16) & 0xFF));
            out.push_back(uint8_t((floor_shift(cr) + 128) & 0xFF));
            out.push_back(uint8_t((floor_shift(y1) + 16) & 0xFF));
        }
    }
    return out;
}

TEST(WriterReadback, YuvMatchesTheReferenceEncoder) {
    ScratchFolder folder;
    // An odd and an even width, so that both forms of the last pair are met.
    for (int width : {37, 38}) {
        const Picture picture = test_picture(width, 13);
        for (bool flip : {false, true})
            for (bool swap : {false, true}) {
                const PixelBuffers buffers = writer_buffers(picture, flip, swap);
                const std::string file = folder.file("r.yuv");
                ASSERT_EQ(write_yuv_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3,
                                          nullptr, 1, width, 13, 0, flip, swap),
                          1);
                // The expected bytes come from the picture alone, so flip and swap must leave no
                // trace in the file.
                EXPECT_EQ(read_file(file), reference_yuv(picture))
                    << width << (flip ? " flip" : "") << (swap ? " swap" : "");
            }
    }
}

TEST(WriterReadback, YuvDecodesThroughFfmpeg) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    // A smooth picture: 4:2:2 keeps it within a few levels.
    Picture picture;
    picture.width = 48;
    picture.height = 16;
    // Each pixel takes four values, the last a zero for alpha. Red runs from 40 to 181, green from
    // 60 to 180 and blue from 200 down to 106, so nothing leaves the byte range.
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 48; ++x)
            picture.values.insert(
                picture.values.end(),
                {uint16_t(40 + 3 * x), uint16_t(60 + 8 * row), uint16_t(200 - 2 * x), 0});
    const PixelBuffers buffers = writer_buffers(picture, false, false);
    const std::string file = folder.file("smooth.yuv");
    ASSERT_EQ(write_yuv_image(file.c_str(), "", 1.0f, buffers.pixels8.data(), 3, nullptr, 1, 48, 16,
                              0, 0, 0),
              1);
    const std::string ppm = folder.file("decoded.ppm");
    int status = -1;
    // The file is bare rows without a header, so the pixel format and size have to be given before
    // -i; the second -pix_fmt belongs to the output.
    command_output("ffmpeg -v error -y -f rawvideo -pix_fmt uyvy422 -s 48x16 -i '" + file +
                       "' -frames:v 1 -pix_fmt rgb24 '" + ppm + "'",
                   &status);
    ASSERT_EQ(status, 0);
    const Picture decoded = picture_of_ppm(read_file(ppm));
    ASSERT_EQ(decoded.width, 48);
    ASSERT_EQ(decoded.height, 16);
    int worst = 0;
    // Two columns are left out at each side. On the left, the first pair of a row takes in chroma
    // carried over from the right end of the row above, where this picture has quite different
    // colours.
    for (int row = 0; row < 16; ++row)
        for (int x = 2; x < 46; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(decoded.at(x, row, c) - picture.at(x, row, c)));
    EXPECT_LE(worst, 6);
}

} // namespace
