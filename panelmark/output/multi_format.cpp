// MultiFormat: the colour frame buffer written to one file per enabled format, with the alpha
// channel left out, inside the file, or in a grey file of its own.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "channel_scale.h"
#include "export.h"
#include "frame_names.h"
#include "image_writer.h"
#include "output_params.h"
#include "renderer.h"
#include "start_up_line.h"

namespace {

// Separate is what remains when the parameters ask for neither of the other two.
enum AlphaMode { alpha_none = 0, alpha_in_file = 1, alpha_separate = 2 };
enum OptionSource { option_compress, option_quality, option_none };

// The index in the table is the format number, shared with image_extension_table, format_enabled
// and the 16-bit test in write_enabled_formats; all of them have to change together.
struct ImageFormat {
    ImageWriter writer;
    OptionSource option;
};

// By format number; the extensions are in image_extension_table.
const ImageFormat image_writer_table[image_format_count] = {
    {write_pic_image, option_compress},  {write_tga_image, option_compress},
    {write_tiff_image, option_compress}, {write_jpeg_image, option_quality},
    {write_yuv_image, option_none},      {write_bmp_image, option_none},
    {write_sgi_image, option_compress},  {write_sgi16_image, option_compress},
};

// SGI has one switch for two formats, and sgi_16bit picks between 6 and 7. At most one of them is
// on, which matters because both use .sgi and would write to the same name.
bool format_enabled(const MultiFormatParams& params, int format) {
    switch (format) {
    case 0:
        return params.write_pic != 0;
    case 1:
        return params.write_tga != 0;
    case 2:
        return params.write_tif != 0;
    case 3:
        return params.write_jpg != 0;
    case 4:
        return params.write_yuv != 0;
    case 5:
        return params.write_bmp != 0;
    case 6:
        return params.write_sgi != 0 && params.sgi_16bit == 0;
    case 7:
        return params.write_sgi != 0 && params.sgi_16bit != 0;
    }
    return false;
}

// What the number means depends on the writer: the compress parameter as it stands, a JPEG quality
// held to 1..100 (0 becomes 1, 250 becomes 100), or 0 for the formats without an option.
int format_option(const MultiFormatParams& params, int format) {
    switch (image_writer_table[format].option) {
    case option_compress:
        return params.compress;
    case option_quality:
        return std::clamp(params.jpeg_quality, 1, 100);
    case option_none:
        break;
    }
    return 0;
}

// Only a return of exactly 1 counts as written; any other value is reported as an error. A null
// alpha leaves the alpha channel out of the file.
bool hand_to_writer(ImageWriter writer, const std::string& name, const void* pixels,
                    const void* alpha, int width, int height, int option) {
    mi_info("Writing file <%s>\n", name.c_str());
    if (writer(name.c_str(), "KX_MultiFormat", 1.0f, pixels, 3, alpha, 1, width, height, option, 0,
               0) == 1)
        return true;
    mi_error("Could not write file <%s>\n", name.c_str());
    return false;
}

// The frame copy: r, g, b pixels from the picture's top row down, then the alpha plane.
template <class Value>
bool write_frame_file(const OutputState& state, const FrameNames& names, int format, int option,
                      AlphaMode alpha_mode) {
    // The size comes from the camera, not from the output state's own resolution fields.
    const int width = state.camera->x_resolution;
    const int height = state.camera->y_resolution;
    // Negative sizes count as zero, and the product is formed in size_t: 50000 by 50000 pixels is
    // already beyond a 32-bit int.
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    const double full = sizeof(Value) == 1 ? 255.0 : 65535.0;
    std::vector<Value> copy;
    try {
        copy.resize(count * 4);
    } catch (const std::bad_alloc&) {
        mi_error("Could not write file <%s>\n", names.name.c_str());
        return false;
    }
    Value* colour = copy.data();
    // Both planes share one allocation of four values per pixel; for 100 pixels the alpha plane
    // starts at element 300.
    Value* alpha = copy.data() + count * 3;
    size_t i = 0;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x, ++i) {
            Color c{};
            // A pixel that can't be read becomes black with zero alpha, whatever the call left in
            // c.
            if (!mi_img_get_color(state.color_buffer, &c, x, y)) c = Color{};
            colour[3 * i + 0] = static_cast<Value>(scaled_channel(c.r, full));
            colour[3 * i + 1] = static_cast<Value>(scaled_channel(c.g, full));
            colour[3 * i + 2] = static_cast<Value>(scaled_channel(c.b, full));
            alpha[i] = static_cast<Value>(scaled_channel(c.a, full));
        }
    }
    const ImageWriter writer = image_writer_table[format].writer;
    bool written =
        hand_to_writer(writer, names.name, colour, alpha_mode == alpha_in_file ? alpha : nullptr,
                       width, height, option);
    if (alpha_mode == alpha_separate) {
        // Reuses the colour plane for the grey picture, so it has to come after the colour file is
        // written.
        for (size_t p = 0; p < count; ++p)
            colour[3 * p + 0] = colour[3 * p + 1] = colour[3 * p + 2] = alpha[p];
        // The call stands before "written" so that the alpha file is still attempted when the
        // colour file failed.
        written =
            hand_to_writer(writer, names.alpha_name, colour, nullptr, width, height, option) &&
            written;
    }
    return written;
}

bool write_enabled_formats(const OutputState& state, const MultiFormatParams& params) {
    // When both dot switches are set, the padded form wins; likewise no_alpha wins over
    // alpha_in_file below.
    const NameStyle style = params.frame_dot_padded  ? name_dot_padded
                            : params.frame_dot_plain ? name_dot_plain
                                                     : name_padded;
    const AlphaMode alpha_mode = params.no_alpha        ? alpha_none
                                 : params.alpha_in_file ? alpha_in_file
                                                        : alpha_separate;
    bool all_written = true;
    for (int format = 0; format < image_format_count; ++format) {
        if (!format_enabled(params, format)) continue;
        FrameNames names;
        if (!build_frame_names(state.camera->frame_number, params.base_name, params.digits, format,
                               style, names))
            break;
        const int option = format_option(params, format);
        // The writer gets the pixels as an untyped pointer, so the value type chosen here must
        // match the one it expects. A channel of 0.5 is stored as 127 in a byte and as 32767 in 16
        // bits. Each enabled format reads the frame buffer again into its own copy.
        const bool written =
            format == 7 ? write_frame_file<uint16_t>(state, names, format, option, alpha_mode)
                        : write_frame_file<uint8_t>(state, names, format, option, alpha_mode);
        // One failed file doesn't stop the remaining formats, but it makes the overall result
        // false.
        all_written = written && all_written;
    }
    return all_written;
}

} // namespace

// Prints the start-up line before looking at its arguments, so a call without a state or block
// still identifies the shader and then returns 0.
SHADER_EXPORT int MultiFormat(OutputState* state, MultiFormatParams* params) {
    print_start_up_line({"KX_MultiFormat", output_shaders_module, "2.00"});
    if (state == nullptr || params == nullptr || state->camera == nullptr) return 0;
    return write_enabled_formats(*state, *params) ? 1 : 0;
}
