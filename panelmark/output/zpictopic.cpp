// Zpictopic: the depth frame buffer as a grey PIC picture over a fixed or automatically found
// depth range, near mapped to one grey and far (and the background) to another.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "channel_scale.h"
#include "export.h"
#include "frame_names.h"
#include "image_writer.h"
#include "output_params.h"
#include "renderer.h"
#include "start_up_line.h"

namespace {

// Turns the depth buffer into grey bytes in up to two sweeps: one finds the automatic ends of the
// range, the next maps each depth linearly between the two greys. The entry point checks its
// pointers, the pass settles name and size, and the range then goes by value to the writer. Both
// sweeps read through this helper, so a failed read is depth 0 in each, which the picture shows as
// background.
float depth_at(const OutputState& state, int x, int y) {
    float depth = 0.0f;
    if (!mi_img_get_depth(state.depth_buffer, &depth, x, y)) depth = 0.0f;
    return depth;
}

struct DepthRange {
    float near_depth, far_depth;
};

// Depths that are not finite take no part in the automatic range.
DepthRange find_depth_range(const OutputState& state, const ZpictopicParams& params, int width,
                            int height) {
    // Starting values are inverted so that the first finite depth replaces them. If no pixel has
    // one and both ends are automatic, the span stays negative and the picture becomes flat.
    DepthRange range{FLT_MAX, 0.0f};
    if (params.auto_near || params.auto_far) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float depth = depth_at(state, x, y);
                if (!std::isfinite(depth)) continue;
                const float d = std::fabs(depth);
                if (d < range.near_depth) range.near_depth = d;
                if (d > range.far_depth) range.far_depth = d;
            }
        }
    }
    // Fixed ends are put in after the sweep, since it updates both ends even when only one is
    // automatic.
    if (!params.auto_near) range.near_depth = params.near_depth;
    if (!params.auto_far) range.far_depth = params.far_depth;
    return range;
}

// Grey pixels r, g, b, then the alpha plane, bottom row first; all four values alike.
bool write_depth_picture(const OutputState& state, const ZpictopicParams& params,
                         const std::string& name, int width, int height, DepthRange range) {
    // Widening before multiplying keeps large pictures from overflowing int: 50000 by 50000 is
    // already 2.5 billion pixels.
    const size_t count = size_t(width) * size_t(height);
    std::vector<unsigned char> picture;
    try {
        picture.resize(count * 4);
    } catch (const std::bad_alloc&) {
        mi_error("Could not write file <%s>\n", name.c_str());
        return false;
    }
    const float span = range.far_depth - range.near_depth;
    // Guards the divisions below; an empty, reversed or NaN span takes the flat branch.
    if (span > 0.0f) {
        // In single precision throughout: the difference of two grey levels may not fit an int.
        const float near_grey = static_cast<float>(params.near_grey);
        const float far_grey = static_cast<float>(params.far_grey);
        const float scale = (far_grey - near_grey) / span;
        // Solves for near_grey at the near end and far_grey at the far end. With greys 255 and 0
        // over depths 10 to 20, scale is -25.5 and offset 510, so depth 15 gives 127.5, or 128
        // after the added half.
        const float offset = (near_grey * range.far_depth - far_grey * range.near_depth) / span;
        size_t i = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, ++i) {
                const float depth = depth_at(state, x, y);
                const float d = std::fabs(depth);
                // NaN needs its own test because it fails every comparison, while an infinite
                // depth is caught by the far limit.
                const bool background = std::isnan(depth) || d == 0.0f || d >= range.far_depth;
                const float grey = background ? far_grey : scale * d + offset + 0.5f;
                const unsigned char value = clamped_grey(grey);
                picture[3 * i + 0] = picture[3 * i + 1] = picture[3 * i + 2] = value;
                // The alpha plane starts after the 3 * count colour bytes, matching the second
                // pointer handed to the writer.
                picture[3 * count + i] = value;
            }
        }
    } else {
        std::fill(picture.begin(), picture.end(),
                  clamped_grey(static_cast<float>(params.near_grey)));
    }
    if (write_pic_image(name.c_str(), "KX_Zpictopic", 1.0f, picture.data(), 3,
                        picture.data() + 3 * count, 1, width, height, 1, 1, 0) == 1)
        return true;
    mi_error("Could not write file <%s>\n", name.c_str());
    return false;
}

bool zpictopic_pass(const OutputState& state, const ZpictopicParams& params) {
    std::string name;
    // No name means nothing is written, yet the shader still reports success.
    if (!build_depth_name(params.base_name, state.camera->frame_number, name)) return true;
    // Negative sizes become 0 here, before the conversion to size_t could turn them into huge
    // counts.
    const int width = std::max(state.camera->x_resolution, 0);
    const int height = std::max(state.camera->y_resolution, 0);
    const DepthRange range = find_depth_range(state, params, width, height);
    return write_depth_picture(state, params, name, width, height, range);
}

} // namespace

SHADER_EXPORT int Zpictopic(OutputState* state, ZpictopicParams* params) {
    print_start_up_line({"KX_Zpictopic", output_shaders_module, "2.00"});
    if (state == nullptr || params == nullptr || state->camera == nullptr) return 0;
    return zpictopic_pass(*state, *params) ? 1 : 0;
}
