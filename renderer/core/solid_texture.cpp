/*
 * Gives a grey value for a 3D point, from either a clamped linear ramp along one axis or remapped
 * gradient noise.
 */
#include "solid_texture.h"

#include <algorithm>

#include "renderer_noise.h"

namespace stand_in {

Color SolidTexture::lookup(Vector3 p) const {
    float value;
    if (kind == ramp) {
        const float along = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        value = std::clamp(along * scale, 0.0f, 1.0f);
    } else {
        const double n =
            gradient_noise(double(p.x) * scale, double(p.y) * scale, double(p.z) * scale);
        // Centres signed noise on 0.5, so -0.4 becomes 0.3.
        value = static_cast<float>(std::clamp(0.5 + 0.5 * n, 0.0, 1.0));
    }
    return Color{value, value, value, 1};
}

} // namespace stand_in
