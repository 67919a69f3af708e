// The one-time build of a fur instance.
#include "fur_build.h"

#include <cstdint>

namespace {

constexpr int highest_digit_layer = 8;

} // namespace

int fur_packed_code(const FurVolParams& copy, int id) {
    return (copy.length_texture + 1) * 1000000 + (copy.density_texture + 1) * 100000 +
           (copy.thickness_texture + 1) * 10000 + (copy.diffuse_texture + 1) * 1000 +
           (copy.tip_color_texture + 1) * 100 + id;
}

const char* fur_layer_beyond_code(const FurVolParams& copy) {
    if (copy.length_texture > fur_longest_length_layer) return "length_texture";
    if (copy.density_texture > highest_digit_layer) return "density_texture";
    if (copy.thickness_texture > highest_digit_layer) return "thickness_texture";
    if (copy.diffuse_texture > highest_digit_layer) return "diffuse_texture";
    if (copy.tip_color_texture > highest_digit_layer) return "tip_color_texture";
    return nullptr;
}

void build_pending_fur_instances(RenderState*, FurInstance*) {}
