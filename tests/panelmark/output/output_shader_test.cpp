// The output shaders as the renderer calls them: libpanelmark.so loaded beside a host module whose
// frame buffers the tests fill, called with an output state and a parameter block.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <dlfcn.h>
#include <limits>

#include "frame_names.h"
#include "image_writer.h"
#include "fake_host.h"
#include "output_params.h"
#include "records.h"
#include "test_support.h"

namespace {

// dlsym hands back untyped pointers, so these signatures must be kept in step with the shaders by
// hand; the compiler can't notice a difference.
typedef int (*SetModuleHandle)(void*);
typedef int (*MultiFormatShader)(OutputState*, MultiFormatParams*);
typedef int (*ShowHideShader)(OutputState*, ShowHideParams*);
typedef int (*ZpictopicShader)(OutputState*, ZpictopicParams*);

// Gives null for a name the module doesn't export, which SetUp checks for the three shaders.
template <class Function> Function look_up(void* module, const char* name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

// The two modules are loaded once for the suite, while the camera, the output state and the fake
// host's contents are made afresh for each test.
class OutputShaders : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // RTLD_LOCAL keeps the host's symbols from serving libraries loaded later, so the shader
        // library is given the host by its handle through DLL_SetModuleHandle. That call has to
        // come before a shader runs.
        host = dlopen(FAKE_HOST_PATH, RTLD_NOW | RTLD_LOCAL);
        library = dlopen(PANELMARK_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(host, nullptr) << dlerror();
        ASSERT_NE(library, nullptr) << dlerror();
        look_up<SetModuleHandle>(library, "DLL_SetModuleHandle")(host);
    }

    void SetUp() override {
        // Repeated here because a failed assertion in SetUp keeps the test body from running, so
        // no test calls a shader through a null pointer.
        ASSERT_NE(library, nullptr);
        multi_format = look_up<MultiFormatShader>(library, "MultiFormat");
        show_hide = look_up<ShowHideShader>(library, "ShowHide");
        zpictopic = look_up<ZpictopicShader>(library, "Zpictopic");
        ASSERT_NE(multi_format, nullptr);
        ASSERT_NE(show_hide, nullptr);
        ASSERT_NE(zpictopic, nullptr);
        // The host outlives a single test, so buffers, messages and the read failure switch of the
        // previous test have to be cleared.
        reset_fake_host();
    }

    // A frame of the given size; returns the output state for it.
    OutputState& frame(int width, int height, int frame_number = 7) {
        // The frame is sized before its buffers are put into the state. A test may call frame
        // again for another case; the camera and the state are then overwritten in place.
        fake_host.set_frame(width, height);
        camera = CameraRecord{};
        camera.x_resolution = width;
        camera.y_resolution = height;
        camera.frame_number = frame_number;
        state = OutputState{width,
                            height,
                            fake_host.buffer(fake_color_buffer),
                            fake_host.buffer(fake_depth_buffer),
                            fake_host.buffer(fake_label_buffer),
                            &camera};
        return state;
    }
    // Row 0 is the bottom of the picture and rows follow without gaps: in a frame 5 wide, pixel
    // (2, 1) is element 1 * 5 + 2 = 7. The frame has to be set first, since the width comes from
    // the state.
    Color& color(int x, int y) {
        return fake_host.colors[size_t(y) * state.x_resolution + x];
    }
    float& depth(int x, int y) {
        return fake_host.depths[size_t(y) * state.x_resolution + x];
    }
    unsigned& label(int x, int y) {
        return fake_host.labels[size_t(y) * state.x_resolution + x];
    }
    void fail_reads() { fake_host.reads_fail = true; }
    void host_clear() { forget_fake_host_messages(); }
    std::vector<std::string> messages() { return fake_host_messages(); }
    // Keeps the order in which the messages came, so a test can check the order of the files
    // written.
    std::vector<std::string> messages_starting(const std::string& start) {
        std::vector<std::string> chosen;
        for (const std::string& m : messages())
            if (m.compare(0, start.size(), start) == 0) chosen.push_back(m);
        return chosen;
    }

    // Static, because they are filled before the first test object exists.
    static void* host;
    static void* library;
    MultiFormatShader multi_format = nullptr;
    ShowHideShader show_hide = nullptr;
    ZpictopicShader zpictopic = nullptr;
    CameraRecord camera{};
    OutputState state{};
};

void* OutputShaders::host = nullptr;
void* OutputShaders::library = nullptr;

// The block points into a static string, so the name outlives this call but is replaced by the
// next one: two blocks in use at once would both read the later name. The switches not set here
// stay 0, so no format is written until a test turns one on.
MultiFormatParams multi_format_params(const std::string& base) {
    static std::string kept;
    kept = base;
    MultiFormatParams params{};
    params.base_name = kept.c_str();
    params.digits = 4;
    params.jpeg_quality = 75;
    params.frame_dot_padded = 1;
    return params;
}

// Skips the 512-byte SGI header. The file must be at least that long, so its size has to be
// asserted before.
bool tail_is_zero(const Bytes& file) {
    return std::all_of(file.begin() + 512, file.end(), [](uint8_t b) { return b == 0; });
}

// ---- Names -----------------------------------------------------------------------------------

struct NameCase {
    const char* base;
    NameStyle style;
    int digits, frame, format;
    const char* name;
    const char* alpha_name;
};

TEST(FrameNames, BuiltFromBaseFrameAndFormat) {
    // An old extension and a frame number after a dot are cut off before the new ones go on, so
    // "a.5" loses its 5 while "123" and ".pic" are kept whole. Digits are a least width that
    // counts the sign: -7 in 4 gives -007, 123 in 2 stays 123, -3 pads nothing and 1000 is held to
    // 16. A dot in the folder's name is left alone, and "_alpha" goes before the frame number.
    const NameCase cases[] = {
        {"shot.0001.pic", name_dot_padded, 4, 7, 0, "shot.0007.pic", "shot_alpha.0007.pic"},
        {"shot.0001.pic", name_dot_padded, 4, 7, 1, "shot.0007.tga", "shot_alpha.0007.tga"},
        {"shot.0001.pic", name_dot_plain, 4, 7, 0, "shot.7.pic", "shot_alpha.7.pic"},
        {"shot.0001.pic", name_padded, 4, 7, 0, "shot0007.pic", "shot_alpha0007.pic"},
        {"take5", name_dot_padded, 4, 7, 0, "take5.0007.pic", "take5_alpha.0007.pic"},
        {"a.5", name_dot_padded, 4, 7, 0, "a.0007.pic", "a_alpha.0007.pic"},
        {"123", name_dot_padded, 4, 7, 0, "123.0007.pic", "123_alpha.0007.pic"},
        {".pic", name_dot_padded, 4, 7, 0, ".pic.0007.pic", ".pic_alpha.0007.pic"},
        {"SHOT.TGA", name_dot_padded, 4, 7, 1, "SHOT.0007.tga", "SHOT_alpha.0007.tga"},
        {"SHOT.TGA", name_dot_padded, 4, 7, 0, "SHOT.0007.pic", "SHOT_alpha.0007.pic"},
        {"x.jpg", name_dot_padded, 2, 123, 7, "x.123.sgi", "x_alpha.123.sgi"},
        {"x", name_dot_padded, 4, -7, 3, "x.-007.jpg", "x_alpha.-007.jpg"},
        {"x", name_dot_padded, -3, 7, 2, "x.7.tif", "x_alpha.7.tif"},
        {"x", name_dot_padded, 1000, 7, 4, "x.0000000000000007.yuv",
         "x_alpha.0000000000000007.yuv"},
        {"dir.2/x.", name_dot_padded, 3, 7, 5, "dir.2/x.007.bmp", "dir.2/x_alpha.007.bmp"},
    };
    for (const NameCase& c : cases) {
        FrameNames names;
        ASSERT_TRUE(build_frame_names(c.frame, c.base, c.digits, c.format, c.style, names));
        EXPECT_EQ(names.name, c.name) << c.base;
        EXPECT_EQ(names.alpha_name, c.alpha_name) << c.base;
    }
    // An empty or null base is refused and leaves the names empty, which lets the shader skip
    // writing.
    FrameNames untouched;
    EXPECT_FALSE(build_frame_names(7, "", 4, 0, name_dot_padded, untouched));
    EXPECT_FALSE(build_frame_names(7, nullptr, 4, 0, name_dot_padded, untouched));
    EXPECT_TRUE(untouched.name.empty());
}

TEST(FrameNames, DepthPictureNames) {
    // The frame number is not padded here. An old ".pic" is cut off in either case together with
    // its frame number, but ".tga" counts as part of the name, since the depth picture is a pic
    // file.
    const struct {
        const char* base;
        int frame;
        const char* name;
    } cases[] = {{"depth.pic", 12, "depth.12.pic"},
                 {"depth.0003.PIC", 12, "depth.12.pic"},
                 {"depth.tga", 1, "depth.tga.1.pic"},
                 {"d", 0, "d.0.pic"}};
    for (const auto& c : cases) {
        std::string name;
        ASSERT_TRUE(build_depth_name(c.base, c.frame, name));
        EXPECT_EQ(name, c.name);
    }
    std::string name;
    EXPECT_FALSE(build_depth_name("", 1, name));
}

// ---- MultiFormat -----------------------------------------------------------------------------

TEST_F(OutputShaders, MultiFormatWritesEachFormatAndItsAlphaFileInOrder) {
    ScratchFolder folder;
    frame(5, 3);
    MultiFormatParams params = multi_format_params(folder.file("shot.0001.pic"));
    params.write_pic = params.write_tga = 1;
    EXPECT_EQ(multi_format(&state, &params), 1);
    // Each picture is followed directly by its alpha file, and pic comes before tga.
    EXPECT_EQ(messages_starting("mi_info: Writing"),
              (std::vector<std::string>{
                  "mi_info: Writing file <" + folder.file("shot.0007.pic") + ">\n",
                  "mi_info: Writing file <" + folder.file("shot_alpha.0007.pic") + ">\n",
                  "mi_info: Writing file <" + folder.file("shot.0007.tga") + ">\n",
                  "mi_info: Writing file <" + folder.file("shot_alpha.0007.tga") + ">\n"}));
    // The shader names itself before it reports a file.
    EXPECT_EQ(messages().front(),
              "mi_info: Name: KX_MultiFormat, Module: OUTPUT_SHADERS, Version: 2.00\n");
    // The folder's listing is in alphabetical order, not in order of writing: '.' sorts before
    // '_', so both pictures come before both alpha files.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"shot.0007.pic", "shot.0007.tga", "shot_alpha.0007.pic",
                                        "shot_alpha.0007.tga"}));
}

TEST_F(OutputShaders, MultiFormatWritesEveryFormatThatIsOn) {
    ScratchFolder folder;
    frame(6, 4, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            color(x, y) = Color{x / 5.0f, y / 3.0f, 0.5f, 1.0f};
    MultiFormatParams params = multi_format_params(folder.file("all"));
    params.write_pic = params.write_tga = params.write_tif = params.write_jpg = 1;
    params.write_yuv = params.write_bmp = params.write_sgi = 1;
    // Without alpha each format leaves a single file, so seven switches give seven names.
    params.no_alpha = 1;
    params.compress = 1;
    EXPECT_EQ(multi_format(&state, &params), 1);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{
                                  "all.0003.bmp", "all.0003.jpg", "all.0003.pic", "all.0003.sgi",
                                  "all.0003.tga", "all.0003.tif", "all.0003.yuv"}));
    // Both SGI kinds share the extension; only one is written, 16-bit when asked.
    params.sgi_16bit = 1;
    // write_sgi stays on from above, so the one file now written comes from the 16-bit switch
    // acting on it.
    params.write_pic = params.write_tga = params.write_tif = params.write_jpg = 0;
    params.write_yuv = params.write_bmp = 0;
    host_clear();
    EXPECT_EQ(multi_format(&state, &params), 1);
    EXPECT_EQ(messages_starting("mi_info: Writing").size(), 1u);
    // Byte 3 of an SGI header holds the bytes per channel value.
    EXPECT_EQ(read_file(folder.file("all.0003.sgi")).at(3), 2);
}

// The frame copy as the SGI planes show it: channel z of frame-buffer row y.
uint32_t sgi_value(const Bytes& file, int width, int height, int x, int y, int z, int bytes) {
    // The file holds one whole plane per channel, bottom row first, so frame row y needs no
    // turning over. In a 3 x 2 picture, channel 1 at (0, 1) is at 512 + (1 * 2 + 1) * 3 = 521, or
    // at 530 with two bytes per value. This holds for uncompressed files.
    const size_t at = 512 + ((size_t(z) * height + y) * width + x) * bytes;
    return bytes == 1 ? file.at(at) : big16(file, at);
}

TEST_F(OutputShaders, MultiFormatClampsChannelsBeforeScaling) {
    ScratchFolder folder;
    frame(3, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values are clamped to 0 to 1, then scaled and cut, not rounded: 0.5 * 255 = 127.5 gives 127,
    // and 0.25 * 65535 = 16383.75 gives 16383. NaN and minus infinity become 0, infinity becomes
    // full. Clamping has to come first, since converting a value outside the integer's range is
    // undefined.
    color(0, 0) = Color{1.0f, 0.5f, 0.0f, 1.0f};
    color(1, 0) = Color{1.5f, -0.01f, nan, 0.25f};
    color(2, 0) = Color{0.999f, 0.1f, inf, -inf};
    color(0, 1) = Color{0.2f, 0.4f, 0.6f, 0.8f};
    const uint32_t bytes8[4][4] = {
        {255, 127, 0, 255}, {255, 0, 0, 63}, {254, 25, 255, 0}, {51, 102, 153, 204}};
    const uint32_t bytes16[4][4] = {{65535, 32767, 0, 65535},
                                    {65535, 0, 0, 16383},
                                    {65469, 6553, 65535, 0},
                                    {13107, 26214, 39321, 52428}};
    // The positions of the four colours set above, in the order of the rows in both tables.
    const int places[4][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    for (int wide : {0, 1}) {
        MultiFormatParams params = multi_format_params(folder.file(wide ? "w" : "n"));
        // Compression stays off, because sgi_value finds a value by its position in the planes.
        params.write_sgi = 1;
        params.sgi_16bit = wide;
        params.alpha_in_file = 1;
        ASSERT_EQ(multi_format(&state, &params), 1);
        const Bytes file = read_file(folder.file(wide ? "w.0007.sgi" : "n.0007.sgi"));
        for (int p = 0; p < 4; ++p)
            for (int z = 0; z < 4; ++z)
                EXPECT_EQ(sgi_value(file, 3, 2, places[p][0], places[p][1], z, wide ? 2 : 1),
                          wide ? bytes16[p][z] : bytes8[p][z])
                    << "pixel " << p << " channel " << z << (wide ? " 16-bit" : " 8-bit");
    }
}

TEST_F(OutputShaders, MultiFormatTakesAFailedReadAsZero) {
    ScratchFolder folder;
    frame(2, 2);
    // The buffer holds white pixels, so a file of zeros can only come from the failed reads and
    // not from an empty frame.
    color(0, 0) = color(1, 1) = Color{1, 1, 1, 1};
    fail_reads();
    MultiFormatParams params = multi_format_params(folder.file("zero"));
    params.write_sgi = 1;
    params.alpha_in_file = 1;
    ASSERT_EQ(multi_format(&state, &params), 1);
    const Bytes file = read_file(folder.file("zero.0007.sgi"));
    // Four pixels of four channels at one byte each make 16. The size is asserted first because
    // tail_is_zero starts at byte 512.
    ASSERT_EQ(file.size(), 512u + 16);
    EXPECT_EQ(tail_is_zero(file), true);
}

TEST_F(OutputShaders, MultiFormatAlphaModes) {
    ScratchFolder folder;
    frame(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            color(x, y) = Color{0.1f, 0.2f, 0.3f, x / 3.0f};
    // no_alpha wins over alpha_in_file: with both on, the file has three channels and no alpha
    // file is written. With both off, the alpha goes to a file of its own.
    struct {
        int no_alpha, alpha_in_file;
        std::vector<std::string> files;
        int depth;
    } cases[] = {{1, 1, {"m.0007.tga"}, 24},
                 {0, 1, {"m.0007.tga"}, 32},
                 {0, 0, {"m.0007.tga", "m_alpha.0007.tga"}, 24}};
    for (const auto& c : cases) {
        ScratchFolder each;
        MultiFormatParams params = multi_format_params(each.file("m"));
        params.write_tga = 1;
        params.no_alpha = c.no_alpha;
        params.alpha_in_file = c.alpha_in_file;
        ASSERT_EQ(multi_format(&state, &params), 1);
        EXPECT_EQ(each.names(), c.files);
        // Byte 16 of a TGA header holds the bits per pixel, 32 when alpha is in the file and 24
        // when not.
        EXPECT_EQ(read_file(each.file("m.0007.tga")).at(16), c.depth);
        if (c.files.size() == 2) {
            // The alpha file: grey pixels of the alpha values, b = g = r.
            const Bytes alpha = read_file(each.file("m_alpha.0007.tga"));
            // An 18-byte header and 8 pixels of 3 bytes: the alpha file is an ordinary colour
            // picture without compression.
            ASSERT_EQ(alpha.size(), 18u + 8 * 3);
            // Both rows carry the same alpha values, 0, 85, 170 and 255 from left to right, so
            // checking the first stored row is enough whichever way up the file is.
            for (int x = 0; x < 4; ++x)
                for (int c3 = 0; c3 < 3; ++c3)
                    EXPECT_EQ(alpha[18 + 3 * x + c3], uint8_t(x / 3.0f * 255.0));
        }
    }
}

TEST_F(OutputShaders, MultiFormatClampsTheJpegQuality) {
    ScratchFolder folder;
    frame(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            color(x, y) = Color{x / 7.0f, y / 7.0f, 0.25f, 1.0f};
    // The same pixels as MultiFormat's frame copy, top row first.
    std::vector<uint8_t> pixels;
    // Frame row 0 is the bottom one, so the loop runs down from 7. The values are cut to bytes as
    // in the shader; a difference of one would change the JPEG data.
    for (int y = 7; y >= 0; --y)
        for (int x = 0; x < 8; ++x)
            pixels.insert(pixels.end(), {uint8_t(x / 7.0f * 255.0), uint8_t(y / 7.0f * 255.0),
                                         uint8_t(0.25f * 255.0)});
    // Qualities below 1 are raised to 1 and those above 100 lowered to 100; 60 lies in the range
    // and passes unchanged.
    const struct { int given, used; } cases[] = {{0, 1}, {250, 100}, {-5, 1}, {60, 60}};
    for (const auto& c : cases) {
        MultiFormatParams params = multi_format_params(folder.file("q"));
        params.write_jpg = 1;
        params.no_alpha = 1;
        params.jpeg_quality = c.given;
        ASSERT_EQ(multi_format(&state, &params), 1);
        ASSERT_EQ(write_jpeg_image(folder.file("direct.jpg").c_str(), "", 1.0f, pixels.data(), 3,
                                   nullptr, 1, 8, 8, c.used, 0, 0),
                  1);
        // Equal bytes show that the shader handed the encoder both the same pixels and the limited
        // quality. Decoding the pictures could hide a small difference in quality.
        EXPECT_EQ(read_file(folder.file("q.0007.jpg")), read_file(folder.file("direct.jpg")))
            << c.given;
    }
}

TEST_F(OutputShaders, MultiFormatWithoutBaseNameWritesNothing) {
    ScratchFolder folder;
    frame(2, 2);
    // An empty and a null name both count as nothing to do: the shader returns 1, writes no file
    // and reports no error, although two formats are on.
    MultiFormatParams params = multi_format_params("");
    params.write_pic = params.write_bmp = 1;
    EXPECT_EQ(multi_format(&state, &params), 1);
    params.base_name = nullptr;
    EXPECT_EQ(multi_format(&state, &params), 1);
    EXPECT_TRUE(messages_starting("mi_info: Writing").empty());
    EXPECT_TRUE(messages_starting("mi_error").empty());
}

TEST_F(OutputShaders, MultiFormatReportsAFileItCouldNotWrite) {
    ScratchFolder folder;
    frame(2, 2);
    // The folder "missing" is not created, so opening any file in it fails.
    const std::string missing = folder.file("missing/shot");
    MultiFormatParams params = multi_format_params(missing);
    params.write_bmp = 1;
    params.write_yuv = 1;
    params.no_alpha = 1;
    // One failure makes the result 0 but doesn't stop the rest: both formats are tried and
    // reported, yuv before bmp, whatever order the switches were set in.
    EXPECT_EQ(multi_format(&state, &params), 0);
    EXPECT_EQ(
        messages_starting("mi_error"),
        (std::vector<std::string>{"mi_error: Could not write file <" + missing + ".0007.yuv>\n",
                                  "mi_error: Could not write file <" + missing + ".0007.bmp>\n"}));
    // A name too long for the system is refused the same way, whatever its length.
    host_clear();
    // A file name of 3000 letters is beyond what usual file systems take. The listing checked at
    // the end shows that no file under a shortened name was made instead.
    MultiFormatParams long_params = multi_format_params(folder.file(std::string(3000, 'n')));
    long_params.write_tga = 1;
    long_params.no_alpha = 1;
    EXPECT_EQ(multi_format(&state, &long_params), 0);
    EXPECT_EQ(messages_starting("mi_error").size(), 1u);
    EXPECT_TRUE(folder.names().empty());
}

// ---- ShowHide --------------------------------------------------------------------------------

TEST_F(OutputShaders, ShowHideRecoloursListedLabels) {
    const Color marker{0.9f, 0.1f, 0.2f, 1.0f};
    int storage[] = {99, 3, 5}; // the list starts at element 1
    // Without invert the listed labels 3 and 5 are recoloured, with invert the other four. An
    // empty list recolours nothing, or with invert the whole frame, because no label is in it.
    const struct {
        int count, invert;
        std::vector<bool> recoloured; // by label 0 to 5 of the pixels
    } cases[] = {
        {2, 0, {false, false, false, true, false, true}},
        {2, 1, {true, true, true, false, true, false}},
        {0, 0, {false, false, false, false, false, false}},
        {0, 1, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        frame(3, 2);
        for (int i = 0; i < 6; ++i) {
            // Pixel i carries label i, so the expected flags can be read by label. Colours are set
            // back to 0 because the previous case may have recoloured them.
            label(i % 3, i / 3) = unsigned(i);
            color(i % 3, i / 3) = Color{0, 0, 0, 0};
        }
        // The list is given as start, count and storage: with start 1 and count 2 the shader reads
        // elements 1 and 2, and the 99 in front of them is left out.
        ShowHideParams params{{1, c.count, storage}, c.invert, marker};
        EXPECT_EQ(show_hide(&state, &params), 1);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(color(i % 3, i / 3).r == marker.r, c.recoloured[size_t(i)])
                << "label " << i << " count " << c.count << " invert " << c.invert;
    }
    EXPECT_EQ(messages().front(),
              "mi_info: Name: KX_ShowHide, Module: OUTPUT_SHADERS, Version: 1.00\n");
}

TEST_F(OutputShaders, ShowHideTakesAFailedLabelReadAsZero) {
    frame(2, 1);
    // The labels are 4 while the list below holds just 0. The pixels can be recoloured only if the
    // failed read counts as label 0, and writing the colours has to work although reading fails.
    label(0, 0) = 4;
    label(1, 0) = 4;
    fail_reads();
    int storage[] = {0};
    ShowHideParams params{{0, 1, storage}, 0, Color{1, 1, 1, 1}};
    EXPECT_EQ(show_hide(&state, &params), 1);
    EXPECT_EQ(color(0, 0).r, 1.0f);
    EXPECT_EQ(color(1, 0).r, 1.0f);
}

// ---- Zpictopic -------------------------------------------------------------------------------

ZpictopicParams zpictopic_params(const std::string& base, int near_grey, int far_grey,
                                 float near_depth, float far_depth, int automatic) {
    // Holds the name for the block as multi_format_params does, in a string of its own, so a later
    // call here changes the name seen by earlier depth blocks.
    static std::string kept;
    kept = base;
    ZpictopicParams params{};
    params.base_name = kept.c_str();
    params.near_grey = near_grey;
    params.far_grey = far_grey;
    params.near_depth = near_depth;
    params.far_depth = far_depth;
    params.auto_near = params.auto_far = automatic;
    return params;
}

// Grey values of the depth picture's bottom row, checked to be alike in r, g, b and alpha.
std::vector<int> bottom_greys(const std::string& file) {
    const Picture picture = read_pic(read_file(file));
    std::vector<int> greys;
    // An unreadable picture gives an empty list, which fails the caller's comparison instead of
    // reading row -1.
    if (picture.height == 0) return greys;
    // The picture is read top row first, so its last row is row 0 of the frame, the one the tests
    // fill.
    const int bottom = picture.height - 1;
    for (int x = 0; x < picture.width; ++x) {
        const int grey = picture.at(x, bottom, 0);
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(picture.at(x, bottom, c), grey);
        greys.push_back(grey);
    }
    return greys;
}

TEST_F(OutputShaders, ZpictopicGreyRamp) {
    ScratchFolder folder;
    frame(7, 2, 12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ramp falls by 255 / 4 = 63.75 per unit from 255 at depth 1. Depth -2 counts as 2 and
    // gives 191.25, so 191; 3 gives 127.5, so 128; 4 gives 63.75, so 64. Greys are rounded here,
    // while MultiFormat cuts its channels.
    const float row[7] = {0.0f, 1.0f, -2.0f, 3.0f, 4.0f, 5.0f, nan};
    for (int x = 0; x < 7; ++x)
        depth(x, 0) = row[x];
    ZpictopicParams params = zpictopic_params(folder.file("depth.pic"), 255, 0, 1.0f, 5.0f, 0);
    EXPECT_EQ(zpictopic(&state, &params), 1);
    // near 1 -> 255, far 5 and beyond, depth 0 and NaN -> 0; |depth| counts.
    EXPECT_EQ(bottom_greys(folder.file("depth.12.pic")),
              (std::vector<int>{0, 255, 191, 128, 64, 0, 0}));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"depth.12.pic"});
    // Unlike MultiFormat, this shader doesn't announce the file it writes.
    EXPECT_TRUE(messages_starting("mi_info: Writing").empty());
    EXPECT_EQ(messages().front(),
              "mi_info: Name: KX_Zpictopic, Module: OUTPUT_SHADERS, Version: 2.00\n");
    // Run-length packets, written bottom row first into a top-first file.
    const Bytes file = read_file(folder.file("depth.12.pic"));
    EXPECT_EQ(file[106], 2);
    EXPECT_EQ(file[111], 0x10);
}

TEST_F(OutputShaders, ZpictopicAutomaticRangeSkipsDepthsThatAreNotFinite) {
    ScratchFolder folder;
    frame(6, 1);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The finite depths run from 0 to 6. Depth 2 gives 200 - 2 * 190 / 6 = 136.67, so 137. Depth 0
    // sets the near limit, yet its own pixel gets the far grey 10, as do the infinite and NaN
    // ones.
    const float row[6] = {0.0f, 2.0f, inf, 6.0f, nan, -inf};
    for (int x = 0; x < 6; ++x)
        depth(x, 0) = row[x];
    ZpictopicParams params = zpictopic_params(folder.file("auto"), 200, 10, 0, 0, 1);
    EXPECT_EQ(zpictopic(&state, &params), 1);
    // near 0 (the background takes part), far 6: scale -190/6, offset 200.
    EXPECT_EQ(bottom_greys(folder.file("auto.7.pic")), (std::vector<int>{10, 137, 10, 10, 10, 10}));
}

TEST_F(OutputShaders, ZpictopicClampsInBothBranches) {
    // A near limit equal to or beyond the far one gives one uniform grey, the near grey, even at
    // depth 0. The second case shows it: a ramp through its limits would give 5 at depth 1, not 0.
    // In the fourth, the scale is -500 / 2 = -250, so depth 1 gives 400, held to 255, and depth 2
    // gives 150.
    const struct {
        int near_grey, far_grey;
        float near_depth, far_depth;
        std::vector<int> greys;
    } cases[] = {
        {300, 0, 3.0f, 3.0f, {255, 255, 255}}, // equal limits: uniform, clamped
        {-5, 0, 3.0f, 2.0f, {0, 0, 0}},
        {100, 100, 3.0f, 3.0f, {100, 100, 100}},
        {400, -100, 1.0f, 3.0f, {0, 255, 150}}, // depth 0 gets the far grey, clamped
        // Greys at the int limits, taken in single precision: scale -2^31, offset 2^32.
        {INT_MAX, INT_MIN, 1.0f, 3.0f, {0, 255, 0}},
    };
    for (const auto& c : cases) {
        // The cases share one file name, so each has a folder of its own and can't read the
        // picture of the case before.
        ScratchFolder folder;
        frame(3, 1);
        depth(0, 0) = 0.0f;
        depth(1, 0) = 1.0f;
        depth(2, 0) = 2.0f;
        ZpictopicParams params = zpictopic_params(folder.file("c"), c.near_grey, c.far_grey,
                                                  c.near_depth, c.far_depth, 0);
        EXPECT_EQ(zpictopic(&state, &params), 1);
        EXPECT_EQ(bottom_greys(folder.file("c.7.pic")), c.greys) << c.near_grey;
    }
}

TEST_F(OutputShaders, ZpictopicWithoutBaseNameAndWithAnUnwritableName) {
    ScratchFolder folder;
    frame(2, 2);
    // As with MultiFormat, an empty name is a success that writes nothing, while a name in a
    // folder that doesn't exist returns 0.
    ZpictopicParams params = zpictopic_params("", 255, 0, 0, 1, 0);
    EXPECT_EQ(zpictopic(&state, &params), 1);
    EXPECT_TRUE(folder.names().empty());
    params = zpictopic_params(folder.file("no/such/folder/z"), 255, 0, 0, 1, 0);
    EXPECT_EQ(zpictopic(&state, &params), 0);
    // The message gives the built name, frame number and extension included, not the base name
    // from the block.
    EXPECT_EQ(messages_starting("mi_error"),
              std::vector<std::string>{"mi_error: Could not write file <" +
                                       folder.file("no/such/folder/z.7.pic") + ">\n"});
}

} // namespace
