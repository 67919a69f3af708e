// The base spherical environment.
#include <cmath>

#include "accessors.h"
#include "environment.h"
#include "renderer.h"
#include "texel_values.h"
#include "vector_arithmetic.h"

namespace {

// Turns the ray's direction into a coordinate on the sphere of directions and stacks the texture
// layers found there, the first at the bottom. The shader moves the direction to world space,
// derives u from the azimuth and v from the height, then blends the layers in order by weight. The
// result starts black, so a direction without a coordinate returns 0 with black.
constexpr double pi = 3.141592653589793;
constexpr double two_pi = 2 * pi;
constexpr double half_pi = 1.5707963267948966;
constexpr double three_half_pi = 4.71238898038469;
constexpr double seven_half_pi = 10.995574287564276; // 3.5 pi
// Beyond this ratio of x to z the direction counts as horizontal along x.
constexpr float along_x_ratio = 1e36f;

double azimuth(const Vector3& d) {
    const float limit = std::fabs(d.z) >= 1 ? along_x_ratio : std::fabs(d.z) * along_x_ratio;
    if (std::fabs(d.x) > limit) return d.x > 0 ? three_half_pi : half_pi;
    if (d.x == 0 && d.z == 0) return pi; // straight up or down: as +z
    const double a = std::atan(double(d.x) / d.z);
    // The two halves join without a jump: +z gives pi, -z gives 2 pi, and both sides approach 1.5
    // pi as positive x outgrows z.
    return d.z > 0 ? a + pi : a + two_pi;
}

} // namespace

bool env_sphere_coordinate(const Vector3& d, float rotation, Vector3* coordinate) {
    if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z)) return false;
    double w = seven_half_pi - rotation + azimuth(d);
    while (w > two_pi) // a negative w is not raised
        w -= two_pi;
    // +z without rotation gives w = 4.5 pi, lowered to 0.5 pi, so u = 0.75; a rotation of 5 pi
    // gives w = -0.5 pi and u = 1.25.
    coordinate->x = static_cast<float>(1 - w / two_pi);
    coordinate->y = 1 - (d.y + 1) * 0.5f;
    coordinate->z = 0;
    return true;
}

int soft_env_sphere(Color* result, RenderState* state, EnvSphereParams* params) {
    *result = Color{0, 0, 0, 0};
    Vector3 d;
    mi_vector_to_world(state, &d, &state->direction);
    Vector3 coordinate;
    if (!env_sphere_coordinate(d, params->rotation, &coordinate)) return 0;
    for (int k = 0; k < params->layers.count; ++k) {
        const EnvLayer& layer = *array_element(params->layers, k);
        Color texel = {0, 0, 0, 0};
        // A failed lookup drops this layer alone; the layers below it stay as blended.
        if (!mi_lookup_color_texture(&texel, state, layer.texture, &coordinate)) continue;
        float weight = layer.weight;
        if (layer.weight_source == 1) weight *= texel.a;
        if (layer.weight_source == 2) weight *= base_intensity(texel);
        // A weight of 1 or more hides what lies below. Weight 0.25 with texel 1 over 0.4 gives 0.3
        // + 0.25 = 0.55.
        const float keep = weight < 1 ? 1 - weight : 0;
        result->r = result->r * keep + texel.r * weight;
        result->g = result->g * keep + texel.g * weight;
        result->b = result->b * keep + texel.b * weight;
        result->a = result->a * keep + texel.a * weight;
    }
    return rgb_any_at_least(*result, 1e-6f) ? 1 : 0;
}

int soft_env_sphere_version() {
    return 1;
}
